// A vendor's cloud recipes: a change of a recipe and a new recipe, each a
// pending submission for a developer (approvals/recipe.mjs publishes it),
// and the recipe categories, which change at once for all the vendor's
// models. A category that still holds recipes is not deleted.
import { recipePreview } from '../lib/previews.mjs';
import {
  addCategory, categoriesOf, categoryOf, checkedCategoryId, checkedCategoryName, checkedContent, checkedEnglish,
  checkedName, checkedRecipeId, publicCategory, recipeOf,
} from '../lib/recipes.mjs';
import { addSubmission } from '../lib/submissions.mjs';
import { listOf, makerOf, ownModel, ownModels } from '../lib/vendor.mjs';

export default function vendorRecipeRoutes({ db, fail, recordAudit }) {
  const submitter = (session, model) => ({
    group: makerOf(db, session.manufacturerId)?.name ?? '', manufacturerId: session.manufacturerId,
    modelId: model.id, modelLabel: model.name ?? model.id, submittedBy: session.email,
  });

  const audit = (session, fields) => recordAudit(session, fields);
  const auditSubmission = (session, submission, action, actionLabel) => audit(session, {
    action, actionLabel, target: submission.modelId, targetLabel: submission.modelLabel,
    summary: submission.summary, refId: submission.id, approvalId: submission.id,
  });

  // A known category of the vendor, none (''), or the one the recipe has now.
  function checkedCategory(session, categoryId, current) {
    if (categoryId === '' || categoryId === current || categoryOf(db, session.manufacturerId, categoryId)) return categoryId;
    throw fail(400, '没有这个分类', 'category_not_found');
  }

  function changeSubmission(ctx) {
    const model = ownModel(db, ctx.session, ctx.params.id);
    const recipe = recipeOf(db, model.id, ctx.params.recipeId);
    if (!recipe) throw fail(404, '没有这个配方', 'recipe_not_found');
    const body = ctx.json();
    if (body === null || typeof body !== 'object' || Array.isArray(body)) throw fail(400, '请求体要是对象', 'bad_body');
    const name = checkedName(body);
    const categoryId = checkedCategory(ctx.session, checkedCategoryId(body), recipe.categoryId ?? '');
    const content = checkedContent(body);
    const english = checkedEnglish(body);
    if (body.baseVersion === undefined || body.baseVersion === null) throw fail(400, '缺少 baseVersion', 'missing_base_version');
    const current = recipe.baseVersion ?? 1;
    if (String(body.baseVersion) !== String(current)) throw fail(409, '配方已经更新过，请重新打开后再提交', 'stale_version');
    const payload = { name, categoryId, ...content, baseVersion: current, ...english };
    const submission = addSubmission(db, {
      kind: 'recipe', kindLabel: '改配方', ...submitter(ctx.session, model),
      summary: `改配方：${name}`, payload, recipeId: recipe.id, baseVersion: current, preview: recipePreview(payload),
    });
    auditSubmission(ctx.session, submission, 'recipe.submit', '提交配方修改');
    return { ok: true, id: submission.id };
  }

  function newSubmission(ctx) {
    const model = ownModel(db, ctx.session, ctx.params.id);
    const body = ctx.json();
    if (body === null || typeof body !== 'object' || Array.isArray(body)) throw fail(400, '请求体要是对象', 'bad_body');
    const id = checkedRecipeId(body);
    const name = checkedName(body);
    const categoryId = checkedCategory(ctx.session, checkedCategoryId(body), '');
    const categoryName = categoryId ? '' : checkedCategoryName(body);
    const content = checkedContent(body);
    const english = checkedEnglish(body);
    if (recipeOf(db, model.id, id)) throw fail(409, '这个配方 id 已经存在', 'recipe_exists');
    const asked = listOf(db, 'submissions')
      .some((s) => s.kind === 'recipe_new' && s.status === 'pending' && s.modelId === model.id && s.payload?.id === id);
    if (asked) throw fail(409, '这个配方 id 已在审批中', 'recipe_pending');
    const payload = { id, name, categoryId, categoryName, ...content, ...english };
    const submission = addSubmission(db, {
      kind: 'recipe_new', kindLabel: '新配方', ...submitter(ctx.session, model),
      summary: `新配方：${name}`, payload, preview: recipePreview(payload),
    });
    auditSubmission(ctx.session, submission, 'recipe.request', '申请新配方');
    return { ok: true, id: submission.id };
  }

  function createCategory(ctx) {
    ownModel(db, ctx.session, ctx.params.id);
    const body = ctx.json();
    const name = checkedName(body ?? {}, '分类名称');
    const { manufacturerId } = ctx.session;
    if (categoriesOf(db, manufacturerId).some((c) => c.name === name)) throw fail(409, '已经有这个分类了', 'category_exists');
    const category = addCategory(db, manufacturerId, name);
    audit(ctx.session, {
      action: 'recipe_category.create', actionLabel: '新建配方分类', target: category.id, targetLabel: name, summary: `新建配方分类：${name}`,
    });
    return { category: publicCategory(category) };
  }

  function deleteCategory(ctx) {
    ownModel(db, ctx.session, ctx.params.id);
    const { manufacturerId } = ctx.session;
    const category = categoryOf(db, manufacturerId, ctx.params.categoryId);
    if (!category) throw fail(404, '没有这个分类', 'category_not_found');
    const models = new Set(ownModels(db, ctx.session).map((m) => m.id));
    const held = listOf(db, 'recipes').filter((r) => models.has(r.modelId) && r.categoryId === category.id).length;
    if (held) throw fail(409, `分类「${category.name}」下还有 ${held} 个配方，不能删除`, 'category_in_use');
    db.data.recipeCategories = listOf(db, 'recipeCategories').filter((c) => c !== category);
    audit(ctx.session, {
      action: 'recipe_category.delete', actionLabel: '删除配方分类', target: category.id, targetLabel: category.name,
      summary: `删除配方分类：${category.name}`,
    });
    return { ok: true };
  }

  return [
    { method: 'POST', path: '/api/vendor/models/:id/recipes/:recipeId/submissions', handler: changeSubmission },
    { method: 'POST', path: '/api/vendor/models/:id/recipe-submissions', handler: newSubmission },
    { method: 'POST', path: '/api/vendor/models/:id/recipe-categories', handler: createCategory },
    { method: 'DELETE', path: '/api/vendor/models/:id/recipe-categories/:categoryId', handler: deleteCategory },
  ];
}
