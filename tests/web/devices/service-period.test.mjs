// Service period arithmetic: local wall time both ways, 24-hour days (also
// across Europe's clock changes) and the bulk dialog's day count.
import { test } from 'node:test';
import assert from 'node:assert/strict';

// A zone with summer time; set before any date is made.
process.env.TZ = 'Europe/Berlin';

const {
  DAY_MS, addDays, daysBetween, endReading, movedByDays, parseBulkDays, parseLocalDateTime, parseServiceEnd, toLocalInput,
  toLocalSeconds,
} = await import('../../../src/js/service-period.js');

const local = (text) => parseLocalDateTime(text);

test('local date and time: field form, server form and what they parse from', () => {
  assert.equal(toLocalInput(new Date(2026, 4, 1, 10, 30, 45)), '2026-05-01T10:30');
  assert.equal(toLocalInput(new Date(2026, 0, 5, 9, 5, 0)), '2026-01-05T09:05');
  assert.equal(toLocalSeconds(new Date(2026, 0, 5, 9, 5, 7)), '2026-01-05T09:05:07');
  // text → [the instant in UTC, or null]
  const cases = [
    ['2026-05-01T10:30', '2026-05-01T08:30:00.000Z'],
    ['2026-05-01T10:30:45', '2026-05-01T08:30:45.000Z'],
    ['2026-05-01T10:30:45.5', '2026-05-01T08:30:45.500Z'],
    [' 2026-12-15T11:00 ', '2026-12-15T10:00:00.000Z'],
    ['2028-02-29T00:00', '2028-02-28T23:00:00.000Z'],
    // skipped by the spring change: the hour after it
    ['2026-03-29T02:30', '2026-03-29T01:30:00.000Z'],
    // twice in autumn: the first, still in summer time
    ['2026-10-25T02:30', '2026-10-25T00:30:00.000Z'],
    ['2026-02-29T10:00', null], ['2026-04-31T10:00', null], ['2026-13-01T00:00', null], ['2026-05-01T24:00', null],
    ['2026-05-01T10:60', null], ['2026-05-01 10:30', null], ['2026-05-01', null], ['2026-05-01T10:30Z', null],
    ['', null], [null, null], ['明天', null],
  ];
  for (const [text, instant] of cases) {
    assert.equal(local(text)?.toISOString() ?? null, instant, String(text));
  }
  assert.equal(toLocalInput(local('2026-03-29T02:30')), '2026-03-29T03:30', 'the field shows the instant it holds');
});

test('a device end: local text, or an instant with its zone', () => {
  const cases = [
    ['2026-05-01T10:30:45', '2026-05-01T08:30:45.000Z'],
    ['2026-05-01T10:30:45Z', '2026-05-01T10:30:45.000Z'],
    ['2026-05-01T10:30:45+08:00', '2026-05-01T02:30:45.000Z'],
    ['2026-05-01T10:30:45.000-0500', '2026-05-01T15:30:45.000Z'],
    ['2026-05-01', null], ['soon', null], ['', null], [undefined, null],
  ];
  for (const [text, instant] of cases) assert.equal(parseServiceEnd(text)?.toISOString() ?? null, instant, String(text));
});

test('days and dates convert into each other through 24-hour days', () => {
  assert.equal(DAY_MS, 86400000);
  // base, days → the field's text
  const forward = [
    ['2026-05-01T10:30:45', 0, '2026-05-01T10:30'],
    ['2026-05-01T10:30:45', 1.5, '2026-05-02T22:30'],
    ['2026-05-01T10:30:45', -7, '2026-04-24T10:30'],
    ['2026-05-01T10:30:45', 1000, '2029-01-25T09:30'], // summer to winter time
    // across the spring change a day ends one hour later on the wall clock
    ['2026-03-28T10:00:00', 1, '2026-03-29T11:00'],
    ['2026-10-24T10:00:00', 1, '2026-10-25T09:00'],
    ['2026-10-24T02:30:00', 1, '2026-10-25T02:30'],
  ];
  for (const [base, days, field] of forward) {
    const target = addDays(local(base), days);
    assert.equal(toLocalInput(target), field, `${base} ${days}`);
    // the field read back gives the days again (the dropped seconds round away)
    assert.equal(daysBetween(local(base), local(field)), days, `${base} ${days} back`);
  }
  // base, field → days: one decimal place, a half rounded up
  const back = [
    ['2026-05-01T10:30:00', '2026-05-01T11:42', 0.1], // 0.05 days
    ['2026-05-01T10:30:00', '2026-05-01T09:18', 0], // -0.05 days
    ['2026-05-01T10:30:00', '2026-05-01T16:30', 0.3], // 0.25 days
    ['2026-05-01T10:30:00', '2026-05-01T04:30', -0.2], // -0.25 days
    ['2026-05-01T10:30:00', '2026-05-06T10:29', 5],
    ['2026-03-28T10:00:00', '2026-03-29T10:00', 1], // 23 hours
  ];
  for (const [base, field, days] of back) assert.equal(daysBetween(local(base), local(field)), days, `${base} → ${field}`);
  assert.ok(Object.is(daysBetween(local('2026-05-01T10:30:45'), local('2026-05-01T10:30')), 0), 'never -0');
});

test('bulk days: one reading for the preview and the request', () => {
  const missing = { preview: '请填写非零天数', refusal: '天数要非零' };
  const notWhole = { preview: '天数只能填整数，例如 30 或 -7', refusal: '天数只能填整数，例如 30 或 -7' };
  const cases = [
    ['30', { days: 30 }], ['-7', { days: -7 }], [' 12 ', { days: 12 }], ['+5', { days: 5 }], ['007', { days: 7 }],
    ['9007199254740991', { days: 9007199254740991 }],
    ['0', missing], ['-0', missing], ['', missing], ['   ', missing], [null, missing], ['abc', missing],
    ['Infinity', missing], ['1e999', missing],
    ['2.5', notWhole], ['0.5', notWhole], ['-7.9', notWhole], ['1e3', notWhole], ['1E3', notWhole], ['30.0', notWhole],
    ['0x10', notWhole], ['99999999999999999999', notWhole],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseBulkDays(text), expected, String(text));
});

test('a read-back reads ends on the server\'s clock, never in this PC\'s zone', () => {
  // text → the reading as an instant in UTC (what a clock of no zone shows), or null
  const readings = [
    ['2026-05-01T10:30:45', '2026-05-01T10:30:45.000Z'],
    ['2026-03-29T02:30:00', '2026-03-29T02:30:00.000Z'], // skipped here, not on the server
    ['2026-05-01T10:30:45Z', '2026-05-01T10:30:45.000Z'],
    ['2026-05-01T10:30:45+08:00', '2026-05-01T02:30:45.000Z'],
    ['', null], ['soon', null], [null, null], [undefined, null],
  ];
  for (const [text, instant] of readings) {
    const ms = endReading(text);
    assert.equal(ms === null ? null : new Date(ms).toISOString(), instant, String(text));
  }
});

test('days added, judged on the two ends the server sent', () => {
  // days, end before, end after → moved by those days
  const cases = [
    [10, '2027-06-30T23:59:59', '2027-07-10T23:59:59', true],
    [-7, '2027-06-30T23:59:59', '2027-06-23T23:59:59', true],
    // a summer time change here is none on the server's wall clock
    [30, '2026-10-01T00:00:00', '2026-10-31T00:00:00', true],
    // 24-hour days across the server's own change, out of and into summer time
    [30, '2026-10-01T00:00:00', '2026-10-30T23:00:00', true],
    [1, '2026-03-28T10:00:00', '2026-03-29T11:00:00', true],
    [10, '2027-06-30T23:59:59Z', '2027-07-10T23:59:59Z', true],
    [10, '2027-06-30T23:59:59+08:00', '2027-07-10T23:59:59+08:00', true],
    // other days, twice the days, none, or near an hour off: not this change
    [10, '2027-06-30T23:59:59', '2027-07-03T23:59:59', false],
    [10, '2027-06-30T23:59:59', '2027-07-20T23:59:59', false],
    [10, '2027-06-30T23:59:59', '2027-06-30T23:59:59', false],
    [10, '2027-06-30T23:59:59', '2027-07-10T21:59:59', false],
    [10, '2027-06-30T23:59:59', '2027-07-11T00:59:58', false],
    [10, '2027-06-30T23:59:59', '', false],
    // without an end the server counts from its own clock: any end now is the days added
    [10, '', '2027-01-01T00:00:00', true],
    [-7, '', '2020-01-01T00:00:00', true],
    [10, 'soon', '2027-01-01T00:00:00', true],
    [10, '', '', false],
    [10, '', 'soon', false],
  ];
  for (const [days, was, now, moved] of cases) assert.equal(movedByDays(days, was, now), moved, `${days}: ${was} → ${now}`);
});
