// A change the server refuses because it holds that state already (granted,
// revoked or reviewed by someone else, a template, category or model request
// made meanwhile, a category or file already gone): the page reads its list
// again and shows what the server holds.
import { changeTableTest, rowsNamed, runHeldRefusalCase } from './lib/change-table.mjs';

changeTableTest('a refusal that the server holds the state already draws the list again', runHeldRefusalCase,
  rowsNamed('通过', '拒绝', '授予', '撤销', '建模板', '新增分类', '删除分类', '新增机型', '删除文件'));
