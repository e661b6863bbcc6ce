// A device list answer for the ledger's page and end-to-end tests.

// A ledger long enough that most model groups lie out of view: `models`
// groups of `perModel` devices; every third device has a name too long for
// its cell and every fifth two accounts, so drawn rows differ in height.
export function longLedger({ models = 24, perModel = 12 } = {}) {
  return Array.from({ length: models * perModel }, (_, i) => {
    const model = Math.floor(i / perModel);
    const accounts = [{ accountId: `app-${i}`, email: `user${i}@example.com`, status: 'active', protected: false }];
    if (i % 5 === 0) accounts.push({ accountId: `app-x${i}`, email: `second${i}@example.com`, status: 'active', protected: false });
    return {
      deviceId: `AA-00-00-00-${String(model).padStart(2, '0')}-${String(i % perModel).padStart(2, '0')}`,
      name: i % 3 === 0 ? `厨房里那台用了很多年的老烤箱第${i}号机器` : `设备 ${i}`,
      modelId: `L-${String(model).padStart(2, '0')}`,
      manufacturerId: `mk-${Math.floor(model / 6)}`,
      serviceState: 'active', serviceExpiresAt: '2027-01-01T00:00:00', boundAt: '2026-01-01T00:00:00',
      pinned: false, online: true, blocked: false, accounts,
    };
  });
}
