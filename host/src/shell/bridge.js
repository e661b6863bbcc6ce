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
})();
