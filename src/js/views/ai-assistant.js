// The parts every AI assistant pane shares: its head with the model select
// and the key button, the chat log (plain-text entries, the typing entry with
// its dots, entries with an undo link), the key box, the compose area and
// the request counter that voids answers nobody waits for any more, and the
// stop of the request on its way. Each pane adds its own document, proposal
// layer and rules around them.
//
//   root.innerHTML = assistantHtml({ placeholder, meta, title, modelTitle });
//   const pane = createAssistant(root, { intro, emptyKeyText, onSend, onKeySaved, onModelChange });
//   pane.log.add('note', text); pane.log.typing(true); pane.log.undoable(text, undo);
//   pane.log.lockUndo();                     // the links so far no longer act
//   const key = await pane.requireKey();     // '' after telling the user
//   const ready = await pane.prepared(checks); const { ticket, signal } = pane.begin(instruction);
//   const answer = await requestAi({ ..., signal });  // "停止" aborts it and voids the ticket
//   if (!pane.finish(ticket)) return;        // stopped, or voided meanwhile
//   pane.busy();                             // a request is on its way
import { MODELS, loadApiKey, loadModel, saveApiKey, saveModel } from '../ai.js';
import { esc, toast } from '../ui.js';
import { isSubmitEnter, messageOf } from './page-events.js';

const UNDO_TEXT = '撤销这次 AI 修改';
const STOPPED_TEXT = '已停止这次请求；可以再发一次。';

// Numbers the requests; only the answer to the newest one counts. Voiding
// (the document was discarded or switched) makes every answer on its way late.
export class RequestCounter {
  #current = 0;

  open() {
    this.#current += 1;
    return this.#current;
  }

  isCurrent(ticket) {
    return ticket === this.#current;
  }

  void() {
    this.#current += 1;
  }
}

// Head, log, key box and compose area. `meta` is the markup at the left of
// the compose row (the template pane's context meter, the designer's state
// line); `title` heads the pane and `modelTitle` is the model select's tooltip.
export function assistantHtml({ placeholder, meta = '', title = 'AI 助手', modelTitle = 'DeepSeek 模型' }) {
  const options = MODELS.map((m) => `<option value="${esc(m.id)}">${esc(m.label)}</option>`).join('');
  return `<div class="ai-head"><span>${esc(title)}</span>`
    + `<select id="ai-model" title="${esc(modelTitle)}" aria-label="${esc(modelTitle)}">${options}</select>`
    + '<span class="grow"></span><button class="btn" id="ai-key-toggle">密钥</button></div>'
    + '<div class="ai-log" id="ai-log"></div>'
    + '<div class="ai-key-box hidden" id="ai-key-box">'
    + '<input id="ai-key" type="password" placeholder="DeepSeek API Key（只保存在本机）" autocomplete="off">'
    + '<div class="row"><span class="muted" id="ai-key-state"></span><span class="grow"></span>'
    + '<button class="btn" id="ai-key-save">保存</button></div></div>'
    + `<div class="ai-compose"><textarea id="ai-input" placeholder="${esc(placeholder)}"></textarea>`
    + `<div class="row">${meta}<span class="grow"></span><button class="btn hidden" id="ai-stop">停止</button><button class="btn primary" id="ai-send">发送</button></div></div>`;
}

function chatLog(logEl) {
  let typingEntry = null;
  const scrollToEnd = () => { logEl.scrollTop = logEl.scrollHeight; };
  const add = (kind, text) => {
    const entry = document.createElement('div');
    entry.className = `ai-msg ${kind}`;
    entry.textContent = String(text ?? '');
    // The typing entry stays last while a request runs.
    logEl.insertBefore(entry, typingEntry);
    scrollToEnd();
    return entry;
  };
  return {
    add,
    typing(on) {
      if (!on) {
        typingEntry?.remove();
        typingEntry = null;
        return;
      }
      if (typingEntry) return;
      typingEntry = document.createElement('div');
      typingEntry.className = 'ai-msg assistant ai-typing';
      typingEntry.innerHTML = 'AI 正在回复<span class="ai-dots"><i>.</i><i>.</i><i>.</i></span>';
      logEl.appendChild(typingEntry);
      scrollToEnd();
    },
    // An assistant entry with its own undo link, which goes once used.
    undoable(text, undo) {
      const entry = add('assistant', text);
      const link = document.createElement('button');
      link.className = 'ai-undo';
      link.textContent = UNDO_TEXT;
      link.addEventListener('click', () => {
        link.remove();
        undo();
      });
      entry.appendChild(link);
      return entry;
    },
    // The document the links were made for is no longer the one shown.
    lockUndo() {
      for (const link of logEl.querySelectorAll('.ai-undo')) link.disabled = true;
    },
  };
}

// Binds the shared parts of a pane drawn with assistantHtml inside `root`.
// onSend runs for the send button and Ctrl/Cmd+Enter (Enter alone breaks
// the line); onKeySaved after a key is stored; onModelChange after the
// choice is stored; emptyKeyText is the toast for saving an empty key.
export function createAssistant(root, {
  intro, onSend, onKeySaved = () => {}, onModelChange = () => {}, emptyKeyText = '请输入 DeepSeek API Key',
}) {
  const $ = (id) => root.querySelector(`#${id}`);
  const el = {
    model: $('ai-model'), keyToggle: $('ai-key-toggle'), log: $('ai-log'), keyBox: $('ai-key-box'),
    key: $('ai-key'), keyState: $('ai-key-state'), keySave: $('ai-key-save'), input: $('ai-input'), send: $('ai-send'),
    stop: $('ai-stop'),
  };
  const log = chatLog(el.log);
  log.add('note', intro);
  el.model.value = loadModel();

  const openKeyBox = () => el.keyBox.classList.remove('hidden');

  // Shows whether a key is stored; the box opens when none is.
  async function refreshKey() {
    const key = await loadApiKey();
    el.keyState.textContent = key ? `已保存本机密钥（尾号 ${key.slice(-4)}）` : '还没有密钥';
    el.keyToggle.textContent = key ? '更换密钥' : '密钥';
    if (!key) openKeyBox();
    return key;
  }

  // The key lives only in the credential store: a store that refuses says
  // so, and the key goes nowhere else.
  async function saveKey() {
    const key = el.key.value.trim();
    if (!key) {
      toast(emptyKeyText, 'err');
      return;
    }
    try {
      await saveApiKey(key);
    } catch (err) {
      toast(messageOf(err, '密钥保存失败'), 'err');
      return;
    }
    el.key.value = '';
    el.keyBox.classList.add('hidden');
    await refreshKey();
    onKeySaved();
    toast('密钥已保存', 'ok');
  }

  el.keyToggle.addEventListener('click', () => el.keyBox.classList.toggle('hidden'));
  el.keySave.addEventListener('click', saveKey);
  el.key.addEventListener('keydown', (event) => {
    if (!isSubmitEnter(event)) return;
    event.preventDefault();
    saveKey();
  });
  el.model.addEventListener('change', () => {
    saveModel(el.model.value);
    onModelChange();
  });
  el.send.addEventListener('click', () => onSend());
  el.input.addEventListener('keydown', (event) => {
    if (!isSubmitEnter(event) || !(event.ctrlKey || event.metaKey)) return;
    event.preventDefault();
    onSend();
  });
  refreshKey();
  const requests = new RequestCounter();
  let preparing = false;
  // The request on its way, {ticket, controller}, or null.
  let running = null;

  function idle() {
    running = null;
    log.typing(false);
    // A hidden button would leave the keyboard nowhere.
    if (document.activeElement === el.stop) el.input.focus();
    el.stop.classList.add('hidden');
    el.send.disabled = false;
  }

  // Nothing the stopped request brings is shown, should it still come.
  function stop() {
    if (!running) return;
    running.controller.abort();
    requests.void();
    idle();
    log.add('note', STOPPED_TEXT);
  }
  el.stop.addEventListener('click', stop);

  return {
    el,
    log,
    requests,
    model: () => el.model.value,
    refreshKey,
    // The checks before a request, one run at a time (they wait for the
    // key): null while another run is under way or when they stop.
    async prepared(prepare) {
      if (preparing) return null;
      preparing = true;
      try {
        return await prepare();
      } finally {
        preparing = false;
      }
    },
    // The instruction goes out: logged, the input emptied, "发送" disabled,
    // the typing entry and "停止" shown; gives the request's ticket and the
    // signal that stops it.
    begin(instruction) {
      el.input.value = '';
      log.add('user', instruction);
      el.send.disabled = true;
      log.typing(true);
      el.stop.classList.remove('hidden');
      running = { ticket: requests.open(), controller: new AbortController() };
      return { ticket: running.ticket, signal: running.controller.signal };
    },
    busy: () => running !== null,
    // The request of `ticket` is over: the pane is idle again unless another
    // has gone out since; true when its answer is still wanted.
    finish(ticket) {
      if (running?.ticket === ticket) idle();
      return requests.isCurrent(ticket);
    },
    // The answer on its way will be dropped, and the pane is idle at once.
    abandon() {
      requests.void();
      idle();
    },
    // The stored key; without one the box opens with its field focused.
    async requireKey() {
      const key = await loadApiKey();
      if (key) return key;
      openKeyBox();
      el.key.focus();
      toast('先配置 DeepSeek 密钥', 'err');
      return '';
    },
  };
}
