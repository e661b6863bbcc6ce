// Every change not safe to repeat, left in doubt (its answer and its
// read-back never came) and then tried with other input from the same page:
// the earlier change is read back and said by name, found or not there, and
// the new input is sent as a change of its own, said done only when made;
// while the server cannot be read, the new input is kept as typed and said
// not sent. The same input tried again is the earlier change: read back,
// found, not sent twice (unanswered-changes-unknown, and the bulk row below).
import { OTHER_INPUT_ROWS, runOtherInputCase } from './lib/other-input.mjs';
import { changeTableTest } from './lib/change-table.mjs';

changeTableTest('another input after a change in doubt: the earlier one found and named, the new one sent and made', (fx, row) => runOtherInputCase(fx, row, 'found'), OTHER_INPUT_ROWS);
changeTableTest('another input while the change in doubt cannot be read: kept, said not sent; then the earlier one named as not there, the new one made', (fx, row) => runOtherInputCase(fx, row, 'unread'), OTHER_INPUT_ROWS);
