// The designer's preview column: a phone frame running the product preview
// page, which draws the working page as the mobile app will. The frame says
// it is ready; every change then schedules one complete message, 120 ms
// after the last change, built when it is sent. In English mode the message
// carries translated copies and the locale "en", whatever the select says.
import { localizeCard, localizeModelTexts, localizeSpecs } from '../layout-texts.js';
import { previewLink } from './preview-link.js';

const PREVIEW_MS = 120;
const MESSAGE = 'halvesta-product-preview';
const READY = 'halvesta-product-preview-ready';

export function previewColumnHtml() {
  return '<div class="preview-pane"><div class="preview-bar"><span class="muted pd-preview-label">App 产品库 · 详情页</span>'
    + '<select id="pd-theme" title="深浅色" aria-label="深浅色"><option value="dark">深色</option><option value="light">浅色</option></select>'
    + '<select id="pd-locale" title="语言" aria-label="语言"><option value="zh-CN">中文</option><option value="en">English</option></select></div>'
    + '<div class="phone"><iframe id="pd-frame" src="preview/product.html" title="产品页预览"></iframe></div></div>';
}

// The message for the designer's state of this moment.
export function previewMessage(pd, { theme, locale }) {
  const english = pd.pageLocale === 'en';
  const table = pd.enTable;
  const layout = english ? pd.layout.map((card) => localizeCard(card, table)) : pd.layout;
  const specs = english ? localizeSpecs(pd.specs, table) : pd.specs;
  return {
    type: MESSAGE,
    model: { ...pd.model, ...(english ? localizeModelTexts(pd.model, table) : {}), productLayout: layout, specs },
    maker: pd.maker,
    templates: pd.templates,
    assets: pd.assets,
    layout,
    base: pd.base,
    theme: theme === 'light' ? 'light' : 'dark',
    locale: english ? 'en' : locale,
  };
}

// Returns the link ({schedule, sendNow, cleanup}); the two selects of the
// column schedule a send when they change.
export function linkPreview(pd) {
  const frame = pd.main.querySelector('#pd-frame');
  const theme = pd.main.querySelector('#pd-theme');
  const locale = pd.main.querySelector('#pd-locale');
  const link = previewLink({
    frame,
    readyType: READY,
    delayMs: PREVIEW_MS,
    alive: pd.alive,
    build: () => previewMessage(pd, { theme: theme.value, locale: locale.value }),
  });
  for (const select of [theme, locale]) select.addEventListener('change', () => link.schedule());
  return link;
}
