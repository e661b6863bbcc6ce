// The recipe editor's AI assistant: chat about the chosen recipe, or a
// proposal of new variants, parameters and variant descriptions shown as a
// diff of those three; "确定" puts it into the draft (nothing is submitted),
// its undo link brings back the draft from before the request.
//
// The editor hands in: { alive(), chosen() (the recipe in edit mode, or
// null), values() (the validated draft, or null after a toast), spec (the
// template's recipe spec), applyValues(values) }.
import { requestRecipeAi } from '../ai.js';
import { copyOf, variantKeysError } from '../recipe-rules.js';
import { toast } from '../ui.js';
import { assistantHtml } from './ai-assistant.js';
import { createProposalPane, proposalLayerHtml } from './ai-proposal-pane.js';

const INTRO = '选中一个配方后可以聊工艺参数，也可以让它改参数。改完先看差异，确认后落回表单，再点「提交审批」。';

export const recipeAiPaneHtml = () => assistantHtml({
  title: 'AI 配方助手', modelTitle: 'DeepSeek', placeholder: '例如：把薄片的真空启动段改成第 2 段',
});

export const recipeAiLayerHtml = () => proposalLayerHtml('AI 配方修改');

// The three members a proposal replaces, in this order; never the name or category.
const proposedText = (values) => JSON.stringify({
  variants: values.variants, params: values.params, variantHints: values.variantHints,
}, null, 2);

function readAnswer(answer, { values }) {
  const json = answer.json;
  // Descriptions alone are no proposal: the reply is the answer.
  if (!json || (!json.variants && !json.params)) return { reply: answer.reply };
  const before = copyOf(values);
  const after = {
    variants: json.variants ?? copyOf(values.variants),
    params: json.params ?? copyOf(values.params),
    variantHints: json.variantHints ?? copyOf(values.variantHints),
  };
  const problem = variantKeysError(after.variants, after.params);
  return {
    proposal: {
      before,
      after,
      reply: answer.reply,
      beforeText: proposedText(before),
      afterText: proposedText(after),
      note: problem ? `AI 已生成修改（注意：${problem}，确认后请检查再提交）。` : 'AI 已生成修改，右下角是改动对比；确认或取消。',
    },
  };
}

export function startRecipeAiPane(root, layerRoot, editor) {
  const pane = createProposalPane(root, layerRoot, {
    intro: INTRO,
    emptyKeyText: 'API Key',
    alive: editor.alive,
    beforeKey() {
      if (editor.chosen()) return true;
      toast('先选中一个配方', 'err');
      return false;
    },
    // The request belongs to the recipe chosen when it was sent.
    snapshot() {
      const recipe = editor.chosen();
      const values = recipe && editor.values();
      return values ? { id: recipe.id, values } : null;
    },
    ask: ({ snapshot: { id, values }, ...request }) => requestRecipeAi({
      ...request,
      recipe: { id, variants: values.variants, params: values.params, variantHints: values.variantHints },
      spec: editor.spec,
    }),
    read: readAnswer,
    apply: (proposal) => editor.applyValues(proposal.after),
    undo: (proposal) => editor.applyValues(proposal.before),
    texts: { applied: '已应用到表单，确认后点「提交审批」。', cancelled: '已取消这次 AI 修改，编辑区没有变。' },
  });

  return {
    refreshKey: pane.refreshKey,
    // A recipe was chosen in the list: a new conversation about it.
    switchTo(recipeId) {
      pane.leaveDocument({ clearHistory: true });
      pane.log.add('note', `已切换到配方 ${recipeId}`);
    },
    // The new recipe form: nothing to propose for.
    openNew() {
      pane.leaveDocument({ clearHistory: false });
    },
  };
}
