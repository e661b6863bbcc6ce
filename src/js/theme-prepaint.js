// The theme's pre-paint rule: a classic script loaded synchronously before
// the style sheet, so the first frame is painted in the saved theme. It is a
// file of its own because the pages run no inline script; js/theme.js takes
// over once the shell starts.
try {
  document.documentElement.setAttribute('data-theme', localStorage.getItem('halvesta.theme') === 'light' ? 'light' : 'dark');
} catch {
  // No storage: the attribute stays unset, which looks dark.
}
