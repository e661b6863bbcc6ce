// Every change of the program lost on its way to a server that already holds
// a look-alike of it (the same change made from another window, or another
// reviewer's decision): the read-back tells the look-alike from this change,
// so the page never says done for a change it did not make, says that the
// server does not hold it (or holds the other decision), and the user's
// retry makes it once at most. 批量改时长 also with its devices moved by
// other days from another session while it is out: only its own days count.
import {
  CHANGES, changeTableTest, rowsNamed, runLookAlikeCase,
} from './lib/change-table.mjs';
import { standinCall } from '../vendor/lib.mjs';

const [bulk] = rowsNamed('批量改时长');
const otherDays = {
  ...bulk,
  name: '批量改时长, its devices moved by other days meanwhile',
  meanwhile: (fx) => standinCall(fx, 'dev', 'POST', '/api/dev/devices/batch-service', {
    macs: ['3C-84-27-10-00-01', '3C-84-27-10-00-02'], days: 3, reason: '另一个会话',
  }),
};

changeTableTest('a change lost on its way is never taken for a look-alike on the server', runLookAlikeCase, [...CHANGES, otherDays]);
