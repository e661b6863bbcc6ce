// JSON mode of the designer's "排版" tab: the working layout as editable
// JSON text, taken into the layout 350 ms after the last key once it parses
// and passes the layout rules, and the switch between cards and JSON.
import { layoutError } from '../layout-rules.js';
import { esc, toast } from '../ui.js';

const TAKE_MS = 350;
const MODES = ['cards', 'json'];

const code = (text) => `<code>${esc(text)}</code>`;

export function modeBarHtml() {
  return '<div class="pd-mode">'
    + '<button class="btn active" data-mode="cards">卡片</button><button class="btn" data-mode="json">JSON</button>'
    + '<span class="grow"></span><span class="muted">按住 ⋮⋮ 拖动排序 · 卡片顺序 = 页面从上到下</span></div>';
}

export function jsonAreaHtml() {
  return '<div class="pd-json-area hidden" id="pd-json-area">'
    + `<p class="muted pd-json-hint">产品页卡片数组。卡片只写${code('custom')}（标题 + 内容）和${code('group')}；`
    + `${code('templates')}/${code('devices')}是功能块。`
    + `自定义卡片的内容二选一：${code('rows:[{"label","value"}]')}（标题＝参数行表格，`
    + `标题显示在卡片外、行间有横线）或${code('body')}（简介＝小字正文）；`
    + `图片、视频、文件放在${code('files')}里，用「文件」页签的文件名（不带扩展名）引用。</p>`
    + '<textarea class="json-box pd-json-fixed" id="pd-design-json" aria-label="排版 JSON" spellcheck="false" autocomplete="off"></textarea>'
    + '<div class="editor-status" id="pd-design-status"></div></div>';
}

// Gives the designer paintDesign and applyDesignJson; returns the mode
// switch and the cleanup of the pending take.
export function startJsonMode(pd) {
  const box = pd.main.querySelector('#pd-design-json');
  const status = pd.main.querySelector('#pd-design-status');
  let timer = null;

  function setStatus(text) {
    status.textContent = text;
    status.className = text ? 'editor-status err' : 'editor-status';
  }

  // The box shows the layout again, over whatever text it held.
  pd.paintDesign = () => {
    clearTimeout(timer);
    box.value = JSON.stringify(pd.layout, null, 2);
    pd.designDirty = false;
    setStatus('');
  };

  // Takes the box's text into the layout; false (and the reason in the
  // status line) when it cannot be taken. The vendor's own formatting stays.
  pd.applyDesignJson = () => {
    clearTimeout(timer);
    let parsed;
    try {
      parsed = JSON.parse(box.value);
    } catch (err) {
      setStatus(`JSON 解析失败：${err.message}`);
      return false;
    }
    const problem = Array.isArray(parsed) ? layoutError(parsed, pd.assets) : '最外层要是卡片数组';
    if (problem) {
      setStatus(problem);
      return false;
    }
    pd.layout = parsed;
    pd.designDirty = false;
    setStatus('');
    pd.paintCardArea();
    pd.markDirty();
    pd.schedulePreview();
    return true;
  };

  box.addEventListener('input', () => {
    pd.designDirty = true;
    clearTimeout(timer);
    timer = setTimeout(pd.applyDesignJson, TAKE_MS);
  });

  function switchMode(mode) {
    if (mode === pd.editorMode || !MODES.includes(mode)) return;
    if (mode === 'cards' && pd.designDirty && !pd.applyDesignJson()) {
      toast('先修正 JSON 的错误再切回卡片', 'err');
      return;
    }
    pd.editorMode = mode;
    for (const button of pd.main.querySelectorAll('.pd-mode [data-mode]')) button.classList.toggle('active', button.dataset.mode === mode);
    pd.main.querySelector('#pd-card-area').classList.toggle('hidden', mode !== 'cards');
    pd.main.querySelector('#pd-json-area').classList.toggle('hidden', mode !== 'json');
    if (mode === 'json') pd.paintDesign();
    else pd.paintCardArea();
  }

  return { switchMode, cleanup: () => clearTimeout(timer) };
}
