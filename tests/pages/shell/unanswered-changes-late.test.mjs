// Changes taken by a server that is slow rather than silent: it makes the
// change after the answer's limit. Made while the page still watches for it,
// it is found and said done; made after that, the user's retry reads back
// first, finds it and sends nothing. Made once either way.
import { changeTableTest, rowsNamed, runLateCase } from './lib/change-table.mjs';

const watched = rowsNamed('批量改时长', '通过', '新建厂商', '提交审批 of the product page')
  .map((row) => ({ ...row, name: `${row.name}: made while the page watches`, when: 'watched' }));
const later = rowsNamed('批量改时长', '新建厂商')
  .map((row) => ({ ...row, name: `${row.name}: made after the watch`, when: 'later' }));

changeTableTest('a change made by a slow server is found, and made once', (fx, row) => runLateCase(fx, row, row.when), [...watched, ...later]);
