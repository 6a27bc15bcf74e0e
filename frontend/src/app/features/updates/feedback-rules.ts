import { scrubTelemetryValue } from '../../core/telemetry/scrub';
import { RequestErrorEntry } from '../../core/session/request-error-log';

export type FeedbackKind = 'bug' | 'idea' | 'question';

export const FEEDBACK_KINDS: [FeedbackKind, string][] = [['bug', 'مشكلة'], ['idea', 'اقتراح'], ['question', 'سؤال']];

export const SHORT_MESSAGE = 'اكتب رسالتك في 5 أحرف على الأقل.';
export const UNREADABLE_IMAGE = 'تعذّر قراءة الصورة';
export const LONGEST_SIDE = 1600;

export function feedbackError(message: string): string | null {
  return [...message.trim()].length < 5 ? SHORT_MESSAGE : null;
}

/** An image's size scaled so that its longer side is at most 1600 pixels (never enlarged). */
export function scaledSize(width: number, height: number, limit = LONGEST_SIDE): { width: number; height: number } {
  const longer = Math.max(width, height);
  if (longer <= limit) return { width, height };
  const f = limit / longer;
  return { width: Math.round(width * f), height: Math.round(height * f) };
}

export interface ContextFacts {
  route: string;
  userAgent: string;
  width: number;
  height: number;
  language: string;
  online: boolean;
  errors: readonly RequestErrorEntry[];
}

/** What a message carries about where it was written, through the error reports' scrub: no phone, e-mail or token leaves the device. */
export function feedbackContext(f: ContextFacts): Record<string, unknown> {
  return scrubTelemetryValue({
    platform: 'web', route: f.route, user_agent: f.userAgent.slice(0, 300), viewport: `${f.width}×${f.height}`, device: 'browser',
    language: f.language, online: f.online, recent_errors: f.errors.slice(-10).map((e) => ({ method: e.method, url: e.url, status: e.status, message: e.message, at: e.at })),
  }) as Record<string, unknown>;
}
