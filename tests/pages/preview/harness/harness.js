// Plays the editor's side of the preview protocol: embeds a preview page in
// a frame, records every message that frame posts to this window, and posts
// messages into it, as its parent or from another window.
(function () {
  'use strict';
  var params = new URLSearchParams(location.search);
  var page = params.get('page') || 'index.html';
  var frame = document.getElementById('preview');
  var other = document.getElementById('other');
  var received = [];
  var waiters = [];

  function count(type) {
    return received.filter(function (m) { return m.type === type; }).length;
  }

  function settle() {
    waiters = waiters.filter(function (w) {
      if (count(w.type) < w.n) return true;
      w.resolve(received.filter(function (m) { return m.type === w.type; })[w.n - 1].data);
      return false;
    });
  }

  window.addEventListener('message', function (event) {
    if (event.source !== frame.contentWindow) return;
    var data = event.data;
    received.push({ type: data && data.type, data: data, origin: event.origin });
    settle();
  });

  window.harness = {
    received: received,
    count: count,
    // Resolves with the data of the n-th message of the type (1 = first) once it arrived.
    waitFor: function (type, n) {
      return new Promise(function (resolve) {
        waiters.push({ type: type, n: n || 1, resolve: resolve });
        settle();
      });
    },
    send: function (message) {
      frame.contentWindow.postMessage(message, location.origin);
    },
    // The message's source is the other frame's window, not this one.
    sendFromOther: function (message) {
      var post = other.contentWindow.Function('target', 'message', 'origin', 'target.postMessage(message, origin);');
      post(frame.contentWindow, message, location.origin);
    },
    // The preview frame posting to itself: source is the frame, not its parent.
    sendFromSelf: function (message) {
      var post = frame.contentWindow.Function('message', 'origin', 'window.postMessage(message, origin);');
      post(message, location.origin);
    },
  };

  frame.src = '/preview/' + page;
})();
