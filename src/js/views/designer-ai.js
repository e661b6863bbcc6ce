// The designer's AI column (#pd-ai) and its floating proposal layer
// (#ai-preview): chat with the assistant, or a proposed layout, checked by
// the layout rules and shown as a line diff; "确定" makes it the working
// layout (JSON box and cards drawn again, a preview send), and its undo link
// brings back the layout from before the proposal. The pane's state is the
// designer's `pd.aiBusy`, `pd.pendingProposal` and `pd.aiHistory`, which the
// submission reads.
import { requestDesignAi } from '../ai.js';
import { fileStem, layoutError } from '../layout-rules.js';
import { toast } from '../ui.js';
import { assistantHtml } from './ai-assistant.js';
import { createProposalPane, proposalLayerHtml } from './ai-proposal-pane.js';

const INTRO = '可以聊天，也可以让它改卡片排版或规格参数。改动会先给你看差异，确认后才生效。';
const PLACEHOLDER = '例如：把图片放最前面；或把外形尺寸改成 1200×800 mm';
const DEFAULT_REPLY = '已更新设计';

const clone = (value) => JSON.parse(JSON.stringify(value));
const pretty = (value) => JSON.stringify(value, null, 2);
const textOf = (value) => (typeof value === 'string' ? value : '');
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// What the assistant is told of the model and the files its cards may name
// (drafts included, by stem).
function designContext(pd) {
  return {
    model: { id: pd.modelId, name: textOf(pd.model.name), summary: textOf(pd.model.summary) },
    maker: pd.maker ? { name: textOf(pd.maker.name), intro: textOf(pd.maker.intro) } : null,
    files: pd.assets.filter(isObject).map((asset) => ({ file: fileStem(asset.filename), kind: asset.kind, status: asset.status ?? 'approved' })),
  };
}

export function startDesignerAi(pd) {
  const root = pd.main.querySelector('#pd-ai');
  root.innerHTML = assistantHtml({ placeholder: PLACEHOLDER, meta: '<span class="muted" id="ai-state"></span>' });
  pd.main.querySelector('#ai-preview').outerHTML = proposalLayerHtml('AI 修改预览');

  function replaceLayout(layout) {
    pd.layout = clone(layout);
    pd.paintDesign();
    pd.paintCardArea();
    pd.markDirty();
    pd.schedulePreview();
  }

  const pane = createProposalPane(root, pd.main, {
    intro: INTRO,
    alive: pd.alive,
    afterKey() {
      if (!pd.designDirty || pd.applyDesignJson()) return true;
      toast('先修正设计 JSON 的错误再让 AI 修改', 'err');
      return false;
    },
    snapshot: () => clone(pd.layout),
    ask: ({ snapshot, ...request }) => requestDesignAi({
      ...request, layout: snapshot, specs: pd.specs, context: designContext(pd),
    }),
    read(answer) {
      if (!answer.layout) return { reply: answer.reply };
      const problem = layoutError(answer.layout, pd.assets);
      if (problem) return { error: `AI 返回的卡片不合法：${problem}` };
      const before = clone(pd.layout);
      const after = clone(answer.layout);
      return {
        proposal: {
          before,
          after,
          reply: answer.reply || DEFAULT_REPLY,
          beforeText: pretty(before),
          afterText: pretty(after),
          note: 'AI 已生成修改，红色删除 / 绿色新增；确认或取消。',
        },
      };
    },
    apply: (proposal) => replaceLayout(proposal.after),
    undo: (proposal) => replaceLayout(proposal.before),
    onClose: () => pd.schedulePreview(),
    texts: { applied: '已应用到编辑区，确认预览后再提交审批。', cancelled: '已取消这次 AI 修改，设计没有变。' },
  });

  Object.defineProperties(pd, {
    aiBusy: { get: pane.busy, configurable: true },
    pendingProposal: { get: pane.proposal, configurable: true },
    aiHistory: { get: pane.history, configurable: true },
  });
}
