'use strict';

const crypto = require('node:crypto');
const { HttpError, requireFields } = require('../http-util');
const { secretsEqual } = require('../shops');

// Changing the user's e-mail address or phone number: directly with the
// password, or confirmed (a code sent by mail; for the phone a WhatsApp
// message the user sends while the page polls the challenge). The control API
// reads the mailed code and plays the WhatsApp side.

const CHALLENGE_LIFETIME_MS = 10 * 60_000;

function checkPassword(user, body) {
  if (typeof body?.current_password !== 'string' || !secretsEqual(user.password, body.current_password)) {
    throw new HttpError(400, { current_password: ['كلمة المرور الحالية غير صحيحة.'] });
  }
}

function requireText(body, field) {
  requireFields(body, field);
  return body[field].trim();
}

function updateDirectly(ctx) {
  const user = ctx.user();
  checkPassword(user, ctx.body);
  for (const field of ['email', 'phone']) {
    if (typeof ctx.body[field] === 'string') user[field] = ctx.body[field].trim();
  }
  return { body: ctx.shop.publicUser(user) };
}

function sendEmailCode(ctx) {
  const user = ctx.user();
  checkPassword(user, ctx.body);
  const email = requireText(ctx.body, 'email');
  if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email)) throw new HttpError(400, { email: ['أدخل بريداً إلكترونياً صحيحاً.'] });
  user.pending_email = { email, code: String(crypto.randomInt(0, 1_000_000)).padStart(6, '0') };
  return { body: { email } };
}

function confirmEmail(ctx) {
  const user = ctx.user();
  const email = requireText(ctx.body, 'email');
  const code = requireText(ctx.body, 'code');
  const pending = user.pending_email;
  if (!pending || pending.email !== email || !secretsEqual(pending.code, code)) {
    throw new HttpError(400, { code: ['الرمز غير صحيح أو انتهت صلاحيته.'] });
  }
  user.email = email;
  delete user.pending_email;
  return { body: ctx.shop.publicUser(user) };
}

function startPhone(ctx) {
  const user = ctx.user();
  checkPassword(user, ctx.body);
  const phone = requireText(ctx.body, 'phone');
  const challenge = {
    challenge_id: crypto.randomBytes(8).toString('hex'),
    poll_secret: crypto.randomBytes(16).toString('base64url'),
    phone,
    user_id: user.id,
    status: 'pending',
    expires_at: ctx.server.clock.now() + CHALLENGE_LIFETIME_MS,
    token: null,
    sender: null,
  };
  ctx.shop.phoneChallenges.set(challenge.challenge_id, challenge);
  const { challenge_id, poll_secret } = challenge;
  return { body: { challenge_id, poll_secret, phone, whatsapp_number: '+970599000000', message: `KESTO ${challenge_id}` } };
}

function challengeOf(ctx) {
  const user = ctx.user();
  const challenge = ctx.shop.phoneChallenges.get(ctx.body?.challenge_id);
  if (!challenge || challenge.user_id !== user.id || !secretsEqual(challenge.poll_secret, ctx.body?.poll_secret)) {
    throw new HttpError(404, { detail: 'طلب التحقّق غير موجود.' });
  }
  if (challenge.status === 'pending' && challenge.expires_at <= ctx.server.clock.now()) challenge.status = 'expired';
  return challenge;
}

function phoneStatus(ctx) {
  const c = challengeOf(ctx);
  const mismatch = c.sender !== null && c.sender !== c.phone;
  return {
    body: {
      verified: c.status === 'verified' && !mismatch,
      phone_verification_token: c.status === 'verified' && !mismatch ? c.token : null,
      phone: c.phone,
      status: c.status,
      mismatch_detected: mismatch,
      warning: mismatch ? 'وصلت الرسالة من رقم آخر.' : null,
      detail: c.status === 'expired' ? 'انتهت مهلة التحقّق.' : null,
    },
  };
}

function confirmPhone(ctx) {
  const user = ctx.user();
  const phone = requireText(ctx.body, 'phone');
  const token = requireText(ctx.body, 'phone_verification_token');
  const challenge = [...ctx.shop.phoneChallenges.values()].find(
    (c) => c.user_id === user.id && c.status === 'verified' && c.token !== null && secretsEqual(c.token, token),
  );
  if (!challenge || challenge.phone !== phone) throw new HttpError(400, { phone_verification_token: ['رمز التحقّق غير صالح.'] });
  challenge.status = 'used';
  user.phone = phone;
  user.phone_verified = true;
  return { body: ctx.shop.publicUser(user) };
}

/** The WhatsApp side of a challenge: the message arrived from `sender`. */
function messageArrived(challenge, sender) {
  if (challenge.status !== 'pending') return false;
  challenge.sender = sender;
  challenge.status = 'verified';
  challenge.token = crypto.randomBytes(16).toString('base64url');
  return true;
}

module.exports = [
  ['PATCH', 'auth/me/', updateDirectly],
  ['POST', 'auth/me/email/send-code/', sendEmailCode],
  ['POST', 'auth/me/email/confirm/', confirmEmail],
  ['POST', 'auth/me/phone/start/', startPhone],
  ['POST', 'auth/me/phone/status/', phoneStatus],
  ['POST', 'auth/me/phone/confirm/', confirmPhone],
];
module.exports.messageArrived = messageArrived;
