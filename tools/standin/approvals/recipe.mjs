// Publishing a vendor's recipe submissions, once a developer approves.
//   recipe_new  the recipe joins the model's recipes (version 1); a new
//               category named with it is created, or the vendor's
//               category of that name taken
//   recipe      the recipe's name, category, variants, parameters and
//               descriptions are replaced and its version goes up; a
//               submission made against an older version is refused
// Both merge the English texts they carry into the model's table.
import { fail } from '../lib/replies.mjs';
import { addCategory, categoriesOf, recipeOf } from '../lib/recipes.mjs';
import { listOf, mergeEnglish } from '../lib/vendor.mjs';

function modelOf(db, submission) {
  const model = listOf(db, 'models').find((m) => m.id === submission.modelId);
  if (!model) throw fail(404, '这个机型已经不存在', 'model_not_found');
  return model;
}

function categoryFor(db, submission, payload) {
  if (payload.categoryId || !payload.categoryName) return payload.categoryId ?? '';
  const named = categoriesOf(db, submission.manufacturerId).find((c) => c.name === payload.categoryName);
  return (named ?? addCategory(db, submission.manufacturerId, payload.categoryName)).id;
}

const contentOf = (payload) => structuredClone({
  name: payload.name, variants: payload.variants, params: payload.params, variantHints: payload.variantHints ?? {},
});

export default {
  recipe_new(db, submission) {
    const model = modelOf(db, submission);
    const payload = submission.payload ?? {};
    if (recipeOf(db, model.id, payload.id)) throw fail(409, '这个配方 id 已经存在', 'recipe_exists');
    listOf(db, 'recipes').push({
      id: payload.id, modelId: model.id, ...contentOf(payload), categoryId: categoryFor(db, submission, payload), baseVersion: 1,
    });
    mergeEnglish(model, payload.i18n);
  },

  recipe(db, submission) {
    const model = modelOf(db, submission);
    const recipe = recipeOf(db, model.id, submission.recipeId);
    if (!recipe) throw fail(404, '这个配方已经不存在', 'recipe_not_found');
    const current = recipe.baseVersion ?? 1;
    if (String(current) !== String(submission.baseVersion)) {
      throw fail(409, '配方在这次提交之后已经改过，不能再按旧版本发布', 'stale_version');
    }
    const payload = submission.payload ?? {};
    Object.assign(recipe, contentOf(payload), { categoryId: payload.categoryId ?? '', baseVersion: current + 1 });
    mergeEnglish(model, payload.i18n);
  },
};
