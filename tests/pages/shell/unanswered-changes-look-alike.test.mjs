// Every change of the program lost on its way to a server that already holds
// a look-alike of it (the same change made from another window, or another
// reviewer's decision): the read-back tells the look-alike from this change,
// so the page never says done for a change it did not make, says that the
// server does not hold it (or holds the other decision), and the user's
// retry makes it once at most.
import { CHANGES, changeTableTest, runLookAlikeCase } from './lib/change-table.mjs';

changeTableTest('a change lost on its way is never taken for a look-alike on the server', runLookAlikeCase, CHANGES);
