// Dark by default, light on request; the choice lives in local storage and
// on the document element's data-theme, which the style sheet follows.
const KEY = 'halvesta.theme';

const FACES = {
  dark: { icon: '☀', tip: '切换到浅色主题' },
  light: { icon: '☾', tip: '切换到深色主题' },
};

function read() {
  try {
    return localStorage.getItem(KEY) === 'light' ? 'light' : 'dark';
  } catch {
    return 'dark';
  }
}

function apply(theme) {
  document.documentElement.setAttribute('data-theme', theme);
  const face = FACES[theme];
  for (const button of document.querySelectorAll('[data-theme-toggle]')) {
    button.textContent = face.icon;
    button.title = face.tip;
    button.setAttribute('aria-label', face.tip);
  }
}

export function initTheme() {
  apply(read());
}

export function themeToggleHtml() {
  return '<button type="button" class="theme-toggle" data-theme-toggle></button>';
}

export function bindThemeToggle(root = document) {
  for (const button of root.querySelectorAll('[data-theme-toggle]')) {
    if (button.dataset.themeBound) continue;
    button.dataset.themeBound = '1';
    button.addEventListener('click', () => {
      // The page decides, so switching works even without storage.
      const next = document.documentElement.getAttribute('data-theme') === 'light' ? 'dark' : 'light';
      try {
        localStorage.setItem(KEY, next);
      } catch {
        // kept for this run only
      }
      apply(next);
    });
  }
  apply(read());
}
