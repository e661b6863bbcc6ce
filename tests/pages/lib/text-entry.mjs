// A field's whole text replaced as typing does: the field focused, its text
// set and one input event. Playwright's fill types the text line by line (two
// input events a line), which for a template of a thousand lines or more takes
// many seconds on a loaded machine, past the action's time limit; from the
// page it takes a moment. Like fill, it waits until the field can be typed
// into: shown, enabled and not read-only.
export async function replaceText(page, selector, text) {
  const field = await page.waitForFunction((sel) => {
    const el = document.querySelector(sel);
    return el && el.checkVisibility() && !el.disabled && !el.readOnly && el;
  }, selector);
  await field.evaluate((el, value) => {
    el.focus();
    el.value = value;
    el.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: value }));
  }, text);
  await field.dispose();
}
