// Every change of the program against a server that makes it and never
// answers: each waits busy until the answer's limit, then reads back what the
// server holds, finds the change made and says so, as after an answer.
import { changeTableTest, runChangeCase } from './lib/change-table.mjs';

changeTableTest('a change left unanswered is read back and found made', (fx, row) => runChangeCase(fx, row, 'found'));
