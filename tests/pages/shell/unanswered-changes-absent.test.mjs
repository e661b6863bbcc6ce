// Every change of the program against a server that never got it (the
// request lost, nothing made, no answer): at the answer's limit the page
// reads back, finds nothing and gives the form back, as typed; the retry
// makes the change once.
import { changeTableTest, runChangeCase } from './lib/change-table.mjs';

changeTableTest('a change lost on its way is read back, found not made and offered again', (fx, row) => runChangeCase(fx, row, 'absent'));
