// Every change of the program against a server that makes it, answers
// neither it nor the read-back that follows: the page says that nothing is
// known. A change that does no harm twice is given back; any other is not
// sent again blind: its next try reads back first (and finds it made), and
// where its form is gone the next read of the page shows it.
import { changeTableTest, runChangeCase } from './lib/change-table.mjs';

changeTableTest('a change whose answer and read-back never come is never sent again blind', (fx, row) => runChangeCase(fx, row, 'unknown'));
