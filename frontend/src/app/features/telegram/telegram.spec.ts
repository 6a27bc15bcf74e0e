import { describe, expect, it } from 'vitest';
import { botMissing, isReady, pastedKeys, testAllText, testOutcome } from './bot-rules';

describe('telegram bot', () => {
  it.each([
    [{}, ['لم يُضبط رمز البوت بعد.', 'لا مفتاح Gemini — الرسائل الصوتية معطّلة.', 'لا حساب تلغرام مربوط بعد.']],
    [{ has_token: true, is_enabled: true, has_gemini_key: true, stats: { active_accounts: 1 } }, [
      'لم يُفحص الاتصال — اضغط «فحص الاتصال» ليُعرف اسم البوت.', 'لم يُسجَّل الويبهوك عند تلغرام بعد — اضغط «فحص الاتصال»، وبدونه لا تصل رموز الربط إلى المحل.']],
    [{ has_token: true, bot_username: 'b', webhook_set_at: 'x', has_gemini_key: true, stats: { active_accounts: 2 } }, ['البوت موقوف بمفتاح التفعيل.']],
    [{ has_token: true, bot_username: 'b', webhook_set_at: 'x', has_gemini_key: true, is_enabled: true, stats: { active_accounts: 2 } }, []],
  ])('%j misses %j', (status, missing) => {
    expect(botMissing(status)).toEqual(missing);
  });

  it('is ready with a token, a key and the switch on', () => {
    expect([isReady({ has_token: true, has_gemini_key: true, is_enabled: true }), isReady({ has_token: true, is_enabled: true })]).toEqual([true, false]);
  });

  it.each([
    [{ ok: true, webhook: true, username: 'kesto_bot' }, { ok: true, text: 'الاتصال سليم وسُجّل الويبهوك — البوت: @kesto_bot' }],
    [{ ok: true, webhook: false }, { ok: false, text: 'البوت يعمل لكن تعذّر تسجيل الويبهوك عند تلغرام.' }],
    [{ ok: false }, { ok: false, text: 'تعذّر الاتصال بتلغرام.' }],
    [{ ok: false, detail: 'رمز مرفوض' }, { ok: false, text: 'رمز مرفوض' }],
  ])('a test answered %j reads %j', (answer, outcome) => {
    expect(testOutcome(answer)).toEqual(outcome);
  });

  it('reads pasted keys one a line and words the test of all', () => {
    expect(pastedKeys(' AIza1 \n\nAIza2 AIza3\n')).toEqual(['AIza1', 'AIza2', 'AIza3']);
    expect([testAllText(3, 3), testAllText(3, 1)]).toEqual(['جميع المفاتيح (3) صالحة وتعمل.', 'نتيجة الفحص: 1 من 3 مفاتيح تعمل.']);
  });
});
