// Service period arithmetic shared by the ledger's dialogs and the stand-in:
// local wall time in the date-time field's form, days of exactly 24 hours,
// the bulk dialog's day count, and the ends a read-back compares. Every
// conversion goes through one instant, so what a dialog shows is the instant
// it sends, also across a change to or from summer time.
export const DAY_MS = 86400000;

const pad = (n, width = 2) => String(n).padStart(width, '0');

// YYYY-MM-DDTHH:MM in local time, as a datetime-local field holds it.
export function toLocalInput(date) {
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`
    + `T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

// YYYY-MM-DDTHH:MM:SS in local time, the form the server takes.
export const toLocalSeconds = (date) => `${toLocalInput(date)}:${pad(date.getSeconds())}`;

const LOCAL = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?$/;
const ZONED = /(Z|[+-]\d{2}:?\d{2})$/i;

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
const isLeap = (y) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
const daysInMonth = (year, month) => MONTH_DAYS[month - 1] + (month === 2 && isLeap(year) ? 1 : 0);

// The parts of a local date and time without zone ([year, month from 0,
// day, hours, minutes, seconds, ms]), or null.
function localParts(text) {
  const m = LOCAL.exec(String(text ?? '').trim());
  if (!m) return null;
  const [year, month, day, hour, minute, second] = m.slice(1, 7).map((part) => Number(part ?? 0));
  const ms = m[7] ? Number(m[7].padEnd(3, '0')) : 0;
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  if (hour > 23 || minute > 59 || second > 59) return null;
  return [year, month - 1, day, hour, minute, second, ms];
}

// A local date and time without zone, or null. A wall time that a clock
// change skips is read as the instant it would have been (one hour on).
export function parseLocalDateTime(text) {
  const parts = localParts(text);
  if (!parts) return null;
  const date = new Date(...parts);
  if (parts[0] < 100) date.setFullYear(parts[0]);
  return date;
}

// An instant written with its zone, or null.
function zonedInstant(text) {
  const t = String(text ?? '').trim();
  if (!ZONED.test(t)) return null;
  const date = new Date(t);
  return Number.isNaN(date.getTime()) ? null : date;
}

// A device's end as the server sends it: local text, or an instant with its
// zone; null when it does not parse.
export const parseServiceEnd = (text) => parseLocalDateTime(text) ?? zonedInstant(text);

// A device's end as the server's own clock reads it (ms), with no part of
// this PC's clock or zone: local text on a wall clock of no zone, an instant
// with its zone as it is; null when it does not parse.
export function endReading(text) {
  const parts = localParts(text);
  if (!parts) return zonedInstant(text)?.getTime() ?? null;
  const date = new Date(Date.UTC(...parts));
  if (parts[0] < 100) date.setUTCFullYear(parts[0]);
  return date.getTime();
}

const HOUR_MS = 3600000;

// Whether the end `now` is `days` added to the end `was` (two texts the
// server sent for one device), judged on the texts alone. A device without
// an end (or with one that does not parse) counts from the server's own
// clock, so any end it has now is the days added. Otherwise exactly the
// days, or an hour off them: 24-hour days across the server's change to or
// from summer time move its wall clock so.
export function movedByDays(days, was, now) {
  const after = endReading(now);
  if (after === null) return false;
  const before = endReading(was);
  return before === null || [0, HOUR_MS].includes(Math.abs(after - before - days * DAY_MS));
}

export const addDays = (base, days) => new Date(base.getTime() + days * DAY_MS);

// Days from base to target, to one decimal place, a half rounded up.
export function daysBetween(base, target) {
  return Math.round(((target.getTime() - base.getTime()) / DAY_MS) * 10) / 10 || 0;
}

const MISSING = { preview: '请填写非零天数', refusal: '天数要非零' };
const NOT_WHOLE = { preview: '天数只能填整数，例如 30 或 -7', refusal: '天数只能填整数，例如 30 或 -7' };

// The bulk dialog's one reading of its field, for the preview and the
// request alike: a whole, non-zero number of days written as plain digits
// ({days}), or why not ({preview, refusal}). "2.5" or "1e3" would otherwise
// preview one number and send another.
export function parseBulkDays(text) {
  const t = String(text ?? '').trim();
  if (t === '' || !Number.isFinite(Number(t))) return MISSING;
  if (!/^[+-]?\d+$/.test(t)) return NOT_WHOLE;
  const days = Number(t);
  if (days === 0) return MISSING;
  if (!Number.isSafeInteger(days)) return NOT_WHOLE;
  return { days };
}
