// Client of the outside chat-completions service (DeepSeek) for the three AI
// assistants: template editor, product page designer and recipe editor. Each
// request sends the current document afresh with the caller's recent
// conversation; the answer is either a proposed document or chat text. The
// caller shows a proposal as a diff and applies it only on confirmation.
//
// The user's key lives only in the shell's credential store; it is never put
// in web storage, a log, the console or an error text.
import { DESIGN_PROMPT, RECIPE_PROMPT, SYSTEM_PROMPT } from './ai-prompts.js';
import { ANSWER_LIMIT_MS, deadline } from './deadline.js';
import { credentialStore } from './storage.js';

// Filled in by the build.
const AI_BASE = '@HALVESTA_AI_BASE@'.replace(/\/+$/, '');

export const MODELS = Object.freeze([
  Object.freeze({ id: 'deepseek-chat', label: 'deepseek-chat（快）' }),
  Object.freeze({ id: 'deepseek-v4-pro', label: 'deepseek-v4-pro（更强）' }),
]);
export const DEFAULT_MODEL = 'deepseek-chat';

const KEY_ENTRY = 'halvesta_deepseek_key';
const MODEL_KEY = 'halvesta_deepseek_model';
// The service lists "deepseek-chat" under this id.
const CONTEXT_ALIASES = { 'deepseek-chat': 'deepseek-flash' };
const HISTORY_SENT = 8;
// How long a reply may take before the request is given up: a long answer
// takes minutes, a service that holds the request must not hold the pane.
export const AI_REPLY_LIMIT_MS = 240_000;
const LIMIT_TEXT = `DeepSeek 在 ${AI_REPLY_LIMIT_MS / 60_000} 分钟内没有回复，已停止这次请求；可以再发一次。`;
const DETAIL_MAX = 200;
const OVERFLOW_WORDS = ['context', 'maximum context', 'too long', 'token limit', 'reduce the length', '上下文', '超出', '过长'];

const knownModel = (id) => MODELS.some((m) => m.id === id);
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const textOr = (value, fallback) => (typeof value === 'string' && value !== '' ? value : fallback);

// A text with every copy of the key masked (to its last four characters, as
// the service's own messages name a key).
function redact(text, key) {
  const s = String(text ?? '');
  if (!key) return s;
  return s.split(key).join(key.length > 4 ? `****${key.slice(-4)}` : '****');
}

// The stored key, or the empty text when none is stored or the store fails.
export async function loadApiKey() {
  try {
    const key = await credentialStore().get(KEY_ENTRY);
    return typeof key === 'string' ? key : '';
  } catch {
    return '';
  }
}

// Stores the key without surrounding blanks and one quote at either end (as
// copied from a web page). A failing store raises its own text.
export async function saveApiKey(key) {
  const clean = String(key ?? '').trim().replace(/^["']/, '').replace(/["']$/, '');
  try {
    await credentialStore().set(KEY_ENTRY, clean);
  } catch (err) {
    throw new Error(redact(typeof err === 'string' ? err : err?.message || '凭据存储不可用', clean));
  }
}

export function loadModel() {
  try {
    const id = globalThis.localStorage?.getItem(MODEL_KEY);
    return knownModel(id) ? id : DEFAULT_MODEL;
  } catch {
    return DEFAULT_MODEL;
  }
}

export function saveModel(id) {
  if (!knownModel(id)) return;
  try {
    globalThis.localStorage?.setItem(MODEL_KEY, id);
  } catch {
    // A web view without storage keeps the choice for this page only.
  }
}

// Rough token count for the context meter: CJK code units count one token,
// the others 1/3.5.
export function estimateTokens(text) {
  const s = String(text ?? '');
  let total = 0;
  for (let i = 0; i < s.length; i += 1) total += s.charCodeAt(i) >= 0x2e80 ? 1 : 1 / 3.5;
  return Math.ceil(total);
}

// The model's context window in tokens, or 0 when the service does not say
// (or does not answer within the limit).
export async function fetchModelContext(apiKey, model) {
  if (!apiKey) return 0;
  const wanted = CONTEXT_ALIASES[model] ?? model;
  const ending = deadline(ANSWER_LIMIT_MS);
  try {
    const res = await fetch(`${AI_BASE}/models`, { headers: { Authorization: `Bearer ${apiKey}` }, signal: ending.signal });
    if (!res.ok) return 0;
    const data = JSON.parse(await res.text());
    const entry = Array.isArray(data?.data) ? data.data.find((m) => m?.id === wanted) : null;
    const size = Number(entry?.context_window);
    return size > 0 ? size : 0;
  } catch {
    return 0;
  } finally {
    ending.done();
  }
}

// The service's own words for a refused request: error.message, else
// message, else the start of a body that is no JSON.
function errorDetail(text) {
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    return text.slice(0, DETAIL_MAX).trim();
  }
  const own = (value) => (typeof value === 'string' || typeof value === 'number' ? String(value) : '');
  return own(data?.error?.message) || own(data?.message);
}

function refusal(status, detail) {
  const lower = detail.toLowerCase();
  if (status === 400 && OVERFLOW_WORDS.some((w) => lower.includes(w))) {
    return Object.assign(new Error(`上下文超出模型上限：${detail}`), { contextOverflow: true });
  }
  if (status === 401) return new Error(`DeepSeek 密钥无效或已过期${detail ? `（${detail}）` : ''}`);
  if (status === 402) return new Error('DeepSeek 账户余额不足');
  if (status === 429) return new Error('DeepSeek 请求太频繁，稍后再试');
  return new Error(detail || `DeepSeek 请求失败（HTTP ${status}）`);
}

// One chat request; resolves with the answer text.
async function chat(apiKey, model, messages, signal) {
  const body = JSON.stringify({
    model: knownModel(model) ? model : DEFAULT_MODEL,
    messages,
    temperature: 0.3,
    max_tokens: 8192,
  });
  const ending = deadline(AI_REPLY_LIMIT_MS, signal);
  let res;
  let text;
  try {
    res = await fetch(`${AI_BASE}/chat/completions`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${apiKey}` },
      body,
      signal: ending.signal,
    });
    text = await res.text();
  } catch (err) {
    if (ending.late()) throw new Error(LIMIT_TEXT);
    if (signal?.aborted) throw new Error('已停止这次请求');
    throw new Error(`连不上 DeepSeek（检查网络）：${redact(err?.message ?? err, apiKey)}`);
  } finally {
    ending.done();
  }
  if (!res.ok) throw refusal(res.status, redact(errorDetail(text), apiKey));
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    throw new Error('DeepSeek 返回的不是 JSON');
  }
  const choice = Array.isArray(data?.choices) ? data.choices[0] : null;
  const answer = choice?.message?.content;
  if (typeof answer !== 'string' || answer.trim() === '') throw new Error('DeepSeek 没有返回内容');
  if (choice.finish_reason === 'length') throw new Error('AI 输出被截断（模板较大），请把修改拆小一点再试');
  return answer;
}

// The JSON value in an answer (fenced, bare, or one object inside prose), or
// null for chat text.
function parseReply(text) {
  const body = String(text ?? '').trim().replace(/^```(?:json)?\s*/i, '').replace(/\s*```$/, '');
  try {
    return JSON.parse(body);
  } catch {
    // Not JSON as a whole; look for one object inside.
  }
  const open = body.indexOf('{');
  const close = body.lastIndexOf('}');
  if (open < 0 || close < open) return null;
  try {
    return JSON.parse(body.slice(open, close + 1));
  } catch {
    return null;
  }
}

function requireKey(apiKey) {
  if (!apiKey) throw new Error('还没有配置 DeepSeek 密钥');
}

// System prompt, the document message, the last entries of the history and
// the instruction.
function conversation(prompt, documentText, history, instruction) {
  const recent = (Array.isArray(history) ? history : []).slice(-HISTORY_SENT);
  return [
    { role: 'system', content: prompt },
    { role: 'user', content: documentText },
    ...recent.map((m) => ({ role: m.role, content: m.content })),
    { role: 'user', content: String(instruction ?? '') },
  ];
}

// The parsed answer as an object to read fields from ({} when it is a
// scalar, an array or null), its reply text and the whole answer trimmed.
async function ask({ apiKey, model, history, instruction, signal }, prompt, documentText) {
  requireKey(apiKey);
  const answer = await chat(apiKey, model, conversation(prompt, documentText, history, instruction), signal);
  const value = parseReply(answer);
  const fields = isObject(value) ? value : {};
  return { value, fields, reply: textOr(fields.reply, ''), whole: answer.trim() };
}

// The three assistants take {apiKey, model, history, instruction, signal}
// and their document; `signal` stops the request.

// Template assistant: {template (object | null), reply}.
export async function requestAi({ template, ...request }) {
  const { fields, reply, whole } = await ask(request, SYSTEM_PROMPT, `当前完整模板 JSON：\n${JSON.stringify(template)}`);
  let proposal = fields.template ?? null;
  if (proposal === null && Object.hasOwn(fields, 'controls') && Object.hasOwn(fields, 'schema')) proposal = fields;
  if (proposal === null) return { template: null, reply: reply || whole };
  if (!isObject(proposal) || !Array.isArray(proposal.controls)) throw new Error('AI 返回的模板缺少 controls');
  return { template: proposal, reply: reply || '已更新模板' };
}

// Product page assistant: {layout (array | null), reply}.
export async function requestDesignAi({ layout, specs, context, ...request }) {
  const documentText = `当前卡片数组：\n${JSON.stringify(layout ?? [])}\n\n`
    + `旧机型参数（只读，只用于把 specs 卡片转成参数卡）：\n${JSON.stringify(specs ?? [])}\n\n`
    + `机型与可用文件：\n${JSON.stringify(context ?? {})}`;
  const { value, fields, reply, whole } = await ask(request, DESIGN_PROMPT, documentText);
  let proposal = null;
  if (Array.isArray(value)) proposal = value;
  else if (Array.isArray(fields.layout)) proposal = fields.layout;
  return proposal ? { layout: proposal, reply: reply || '已更新设计' } : { layout: null, reply: reply || whole };
}

// Recipe assistant: {json ({variants, params, variantHints}, each possibly
// null) | null, reply}.
export async function requestRecipeAi({ recipe, spec, ...request }) {
  const documentText = `当前配方：\n${JSON.stringify(recipe)}\n\n模板结构（供检查字段）：\n${JSON.stringify(spec ?? {})}`;
  const { fields, reply, whole } = await ask(request, RECIPE_PROMPT, documentText);
  let proposal = fields.json ?? fields.recipe ?? null;
  if (proposal === null && (Object.hasOwn(fields, 'variants') || Object.hasOwn(fields, 'params'))) {
    proposal = { variants: fields.variants, params: fields.params };
  }
  if (!isObject(proposal)) return { json: null, reply: reply || whole };
  const json = {
    variants: Array.isArray(proposal.variants) ? proposal.variants : null,
    params: isObject(proposal.params) ? proposal.params : null,
    variantHints: isObject(proposal.variantHints) ? proposal.variantHints : null,
  };
  return { json, reply: reply || '已更新配方 JSON' };
}
