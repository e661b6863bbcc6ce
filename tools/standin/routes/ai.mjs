// The outside chat-completions service (DeepSeek) as the AI client calls it,
// under /ai/: the model list and chat completions. It checks the bearer key
// itself and answers errors in the service's own shape {error: {message,
// type, code}}. Chat answers come from the scripted queue (POST
// /__standin/ai), else from the default answers that propose a small change
// of the document sent.
import { bearerOf } from '../lib/auth.mjs';
import { defaultAnswer } from '../lib/ai-answers.mjs';

const MODELS = [
  { id: 'deepseek-flash', object: 'model', owned_by: 'deepseek', context_window: 131072 },
  { id: 'deepseek-v4-pro', object: 'model', owned_by: 'deepseek', context_window: 1048576 },
];

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

export default function aiRoutes({ json, raw, aiScript }) {
  const serviceError = (status, message, type, code) => json({ error: { message, type, code } }, status);
  let served = 0;

  function completion(model, content, finishReason) {
    served += 1;
    return {
      id: `chatcmpl-standin-${served}`,
      object: 'chat.completion',
      created: Math.floor(Date.now() / 1000),
      model,
      choices: [{ index: 0, message: { role: 'assistant', content }, finish_reason: finishReason }],
    };
  }

  const checkKey = (ctx) => (bearerOf(ctx.req)
    ? null
    : serviceError(401, 'Authentication Fails, no api key provided', 'authentication_error', 'invalid_request_error'));

  return [
    {
      method: 'GET', path: '/ai/models', auth: 'none',
      handler: (ctx) => checkKey(ctx) ?? { object: 'list', data: MODELS },
    },
    {
      method: 'POST', path: '/ai/chat/completions', auth: 'none',
      async handler(ctx) {
        const refused = checkKey(ctx);
        if (refused) return refused;
        let request;
        try {
          request = JSON.parse(ctx.text);
        } catch {
          return serviceError(400, 'Failed to parse the request body as JSON', 'invalid_request_error', 'invalid_request_error');
        }
        const model = typeof request?.model === 'string' ? request.model : '';
        const scripted = aiScript.next();
        if (scripted?.delayMs) await sleep(scripted.delayMs);
        if (scripted && scripted.body !== undefined) {
          const { status, body } = scripted;
          return typeof body === 'string' ? raw(Buffer.from(body), 'text/plain; charset=utf-8', status) : json(body, status);
        }
        if (scripted && scripted.content !== undefined) {
          return json(completion(model, scripted.content, scripted.finishReason), scripted.status);
        }
        return json(completion(model, defaultAnswer(request?.messages), 'stop'), scripted?.status ?? 200);
      },
    },
  ];
}
