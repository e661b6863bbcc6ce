// The shell's global object, injected at document start into every frame of
// the program's own origin. The host fills in this launch's invoke key; a
// message without it runs nothing.
(() => {
  if (window.__HALVESTA__) return;
  const KEY = '${INVOKE_KEY}';
  const LABEL = 'main';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halvesta;
  if (!handler) return;
  const send = handler.postMessage.bind(handler);
  const { stringify } = JSON;
  const { parse } = JSON;
  const Uint8 = Uint8Array;
  const fetchOwn = window.fetch.bind(window);

  const asText = (error) => (typeof error === 'string' ? error : String(error && error.message ? error.message : error));

  function post(message) {
    let sent;
    try {
      sent = send(stringify({ ...message, key: KEY }));
    } catch (error) {
      return Promise.reject(asText(error));
    }
    return sent.then(
      (replyText) => {
        let reply;
        try {
          reply = parse(replyText);
        } catch {
          throw 'the host gave no answer';
        }
        if (reply.ok) return reply.value;
        throw reply.error;
      },
      (error) => { throw asText(error); },
    );
  }

  // Byte buffers and arrays travel as raw bytes, everything else as JSON.
  function payload(args) {
    if (args instanceof ArrayBuffer) return { bytes: Array.from(new Uint8(args)) };
    if (ArrayBuffer.isView(args)) return { bytes: Array.from(new Uint8(args.buffer, args.byteOffset, args.byteLength)) };
    if (Array.isArray(args)) return { bytes: Array.from(Uint8.from(args)) };
    return { args: args === undefined ? {} : args };
  }

  const invoke = (cmd, args) => post({ kind: 'invoke', cmd: String(cmd), ...payload(args) });

  class LogicalSize {
    constructor(width, height) {
      this.type = 'Logical';
      this.width = width;
      this.height = height;
    }
  }

  const sizeValue = (size) => (size == null ? null : { type: size.type || 'Logical', width: size.width, height: size.height });
  const windowCall = (op, extra) => invoke(`plugin:window|${op}`, { label: LABEL, ...extra });

  const currentWindow = Object.freeze({
    label: LABEL,
    setMinSize: (size) => windowCall('set_min_size', { value: sizeValue(size) }),
    setSize: (size) => windowCall('set_size', { value: sizeValue(size) }),
    setResizable: (resizable) => windowCall('set_resizable', { value: Boolean(resizable) }),
    center: () => windowCall('center'),
    minimize: () => windowCall('minimize'),
    toggleMaximize: () => windowCall('toggle_maximize'),
    close: () => windowCall('close'),
    startDragging: () => windowCall('start_dragging'),
    isMaximized: () => windowCall('is_maximized'),
    isResizable: () => windowCall('is_resizable'),
    innerSize: () => windowCall('inner_size'),
    scaleFactor: () => windowCall('scale_factor'),
    title: () => windowCall('title'),
  });

  const credentials = Object.freeze({
    get: (name) => post({ kind: 'credentials', op: 'get', name }),
    set: (name, value) => post({ kind: 'credentials', op: 'set', name, value }),
    delete: (name) => post({ kind: 'credentials', op: 'delete', name }),
  });

  Object.defineProperty(window, '__HALVESTA__', {
    value: Object.freeze({
      core: Object.freeze({ invoke }),
      window: Object.freeze({ getCurrentWindow: () => currentWindow }),
      dpi: Object.freeze({ LogicalSize }),
      credentials,
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });

  // Drag regions: a primary press on an element that itself carries the
  // marker (empty value) moves the window; the second press of a double
  // click toggles maximise. Descendants and buttons keep their own clicks.
  const DRAG_MARKER = 'data-halvesta-drag-region';
  window.addEventListener('mousedown', (event) => {
    const target = event.target;
    if (event.button !== 0 || !(target instanceof Element) || target.getAttribute(DRAG_MARKER) !== '') return;
    if (event.detail === 1) {
      event.preventDefault();
      invoke('plugin:window|start_dragging').catch(() => {});
    } else if (event.detail === 2) {
      invoke('plugin:window|internal_toggle_maximize').catch(() => {});
    }
  }, true);

  // Files dragged in from another program. The host follows such a drag and
  // calls these, so the page's own handlers see it as any drag of files: the
  // element under the pointer gets dragenter, dragover and dragleave, and on
  // the drop the files themselves. Only the host hands files over, and only
  // those the user dropped; a drag the page makes never comes this way.
  const DROP_REFUSED = 'halvesta:drop-refused';
  // Fired on the drop's target the moment the user lets go, before the host
  // has the drag's file list: what takes the keys after the drop takes the
  // keys typed while the files are listed and read.
  const DROPPING = 'halvesta:dropping';
  // Fired on the drop's target as each of its files begins to be read.
  const DROP_READING = 'halvesta:drop-reading';
  // A zone marked so takes only the first file of a drop: the others are
  // not read.
  const TAKES = 'data-halvesta-drop';
  let under = null;

  // Before the drop a page may learn that files come, not which.
  const hoverData = () => ({ types: Object.freeze(['Files']), files: new DataTransfer().files, dropEffect: 'copy', effectAllowed: 'copy' });

  function fire(type, target, x, y, data, relatedTarget = null) {
    const event = new DragEvent(type, { bubbles: true, cancelable: type !== 'dragleave', composed: true, clientX: x, clientY: y, relatedTarget });
    Object.defineProperty(event, 'dataTransfer', { value: data });
    target.dispatchEvent(event);
    return event;
  }

  const elementAt = (x, y) => document.elementFromPoint(x, y) || document.documentElement;

  function leave(relatedTarget = null) {
    if (under) fire('dragleave', under, 0, 0, hoverData(), relatedTarget);
    under = null;
  }

  // Whether the element under the pointer takes the drop.
  function over(x, y) {
    const target = elementAt(x, y);
    if (target !== under) {
      const before = under;
      leave(target);
      fire('dragenter', target, x, y, hoverData(), before);
      under = target;
    }
    const data = hoverData();
    return fire('dragover', target, x, y, data).defaultPrevented && data.dropEffect !== 'none';
  }

  // A dropped file, chunk after chunk as the host serves it (each chunk a
  // Blob, so the file is never whole in the page's memory beside the blob
  // it becomes): exactly the granted bytes, or `changed` is thrown. A chunk
  // the host could not open is thrown as its text; one whose read failed
  // (the host's stream fails when the file changes) fails its fetch or its
  // body.
  async function fileOf({ path, name, size, changed }) {
    const chunks = [];
    let got = 0;
    let type = '';
    for (let n = 0; ; n += 1) {
      const response = await fetchOwn(`${path}/${n}`, { cache: 'no-store' }).catch(() => null);
      if (response && !response.ok) throw await response.text();
      const chunk = await response?.blob().catch(() => null);
      if (!chunk) throw changed;
      type = response.headers.get('Content-Type') || '';
      chunks.push(chunk);
      got += chunk.size;
      if (got >= size || chunk.size === 0) break;
    }
    if (got !== size) throw changed;
    return new File(chunks, name, { type });
  }

  function refuse(message) {
    leave();
    window.dispatchEvent(new CustomEvent(DROP_REFUSED, { detail: { message: String(message) } }));
  }

  const wantedBy = (target, list) => (target.closest(`[${TAKES}]`)?.getAttribute(TAKES) === 'one' ? list.slice(0, 1) : list);

  // Let go at the point: its files follow, or a refusal.
  const dropping = (x, y) => { elementAt(x, y).dispatchEvent(new CustomEvent(DROPPING, { bubbles: true, composed: true })); };

  // The page gets the files exactly as granted, or none of them.
  async function drop(x, y, list) {
    const target = elementAt(x, y);
    under = null;
    const data = new DataTransfer();
    try {
      for (const file of wantedBy(target, list)) {
        target.dispatchEvent(new CustomEvent(DROP_READING, { bubbles: true, composed: true, detail: { name: file.name } }));
        data.items.add(await fileOf(file));
      }
    } catch (error) {
      fire('dragleave', target, x, y, hoverData());
      refuse(typeof error === 'string' ? error : `拖入的文件读取失败：${asText(error)}`);
      return;
    }
    fire('drop', target, x, y, data);
  }

  Object.defineProperty(window, '__HALVESTA_DROP__', {
    value: Object.freeze({
      over,
      leave: () => leave(),
      dropping,
      drop: (x, y, list) => { drop(x, y, list); },
      refuse,
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
