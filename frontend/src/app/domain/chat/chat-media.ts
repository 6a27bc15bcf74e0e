/** The checks and preparation of a chat attachment before it goes to the server. */

export const MAX_FILE_BYTES = 10_485_760;
export const MAX_VOICE_BYTES = 5_242_880;
export const IMAGE_MAX_EDGE = 1600;
const IMAGE_NAME = /\.(png|jpe?g|webp|gif|bmp|avif|heic|heif)$/i;

export const ATTACH_FAILED_ROOM = 'تعذّر إرسال المرفق. تحقّق من صلاحيات الرفع والاتصال.';
export const ATTACH_FAILED_SUPPORT = 'تعذّر إرسال المرفق إلى الدعم الفني.';

/** A refusal of a chosen image, or null. */
export function imageError(file: { size: number; type: string; name: string }): string | null {
  if (file.size === 0) return 'ملف الصورة فارغ.';
  if (!file.type.startsWith('image/') && !IMAGE_NAME.test(file.name)) return 'الملف المحدّد ليس صورة مدعومة.';
  if (file.size > MAX_FILE_BYTES) return 'حجم الصورة يتجاوز الحد المسموح (10 ميجابايت).';
  return null;
}

/** The size an image is drawn at: its longer edge at most 1600 pixels. */
export function scaledSize(width: number, height: number, max = IMAGE_MAX_EDGE): { width: number; height: number } {
  const longest = Math.max(width, height);
  if (longest <= max) return { width, height };
  const f = max / longest;
  return { width: Math.round(width * f), height: Math.round(height * f) };
}

/** The name of the image sent: the chosen file's without its extension, else "chat-image". */
export function imageFileName(original: string, ext: 'webp' | 'jpg'): string {
  const base = original.replace(/\.[^./\\]*$/, '').trim();
  return `${base || 'chat-image'}.${ext}`;
}

/** Scales, draws on white and encodes an image as WebP (JPEG where WebP is not available), at quality 0.82. */
export async function compressImage(file: File): Promise<{ blob: Blob; name: string } | string> {
  const refused = imageError(file);
  if (refused) return refused;
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    return 'الملف المحدّد ليس صورة مدعومة.';
  }
  const { width, height } = scaledSize(bitmap.width, bitmap.height);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const g = canvas.getContext('2d');
  if (!g) return 'الملف المحدّد ليس صورة مدعومة.';
  g.fillStyle = '#ffffff';
  g.fillRect(0, 0, width, height);
  g.drawImage(bitmap, 0, 0, width, height);
  bitmap.close();
  const encode = (type: string) => new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, type, 0.82));
  let blob = await encode('image/webp');
  let ext: 'webp' | 'jpg' = 'webp';
  if (!blob || blob.type !== 'image/webp') {
    blob = await encode('image/jpeg');
    ext = 'jpg';
  }
  if (!blob) return 'الملف المحدّد ليس صورة مدعومة.';
  if (blob.size > MAX_FILE_BYTES) return 'حجم الصورة بعد الضغط لا يزال أكبر من 10 ميجابايت.';
  return { blob, name: imageFileName(file.name, ext) };
}

/** Whether the first bytes, after leading spaces, tabs and line breaks, begin "%PDF-". */
export function looksLikePdf(head: Uint8Array): boolean {
  let i = 0;
  while (i < head.length && (head[i] === 0x20 || head[i] === 0x09 || head[i] === 0x0a || head[i] === 0x0d)) i++;
  return String.fromCharCode(...head.subarray(i, i + 5)) === '%PDF-';
}

/** A refusal of a chosen PDF, or null. */
export async function pdfError(file: { size: number; type: string; name: string; slice(a: number, b: number): Blob }): Promise<string | null> {
  if (file.size === 0) return 'ملف PDF فارغ.';
  if (file.size > MAX_FILE_BYTES) return 'حجم ملف PDF يتجاوز الحد المسموح (10 ميجابايت).';
  if (!/\.pdf$/i.test(file.name) && file.type !== 'application/pdf') return 'يُسمح برفع ملفات PDF فقط هنا.';
  let head: Uint8Array;
  try {
    head = new Uint8Array(await file.slice(0, 16).arrayBuffer());
  } catch {
    return 'تعذّرت قراءة ملف PDF للتحقّق منه.';
  }
  return looksLikePdf(head) ? null : 'الملف ليس مستند PDF صالحاً.';
}

const VOICE_TYPES = ['audio/webm;codecs=opus', 'audio/webm', 'audio/ogg;codecs=opus', 'audio/ogg', 'audio/mp4'];

export function voiceMimeType(supported: (t: string) => boolean): string {
  return VOICE_TYPES.find((t) => supported(t)) ?? 'audio/webm';
}

export function voiceFileName(type: string, ms: number): string {
  const ext = type.includes('ogg') ? 'ogg' : type.includes('mp4') ? 'm4a' : 'webm';
  return `voice-${ms}.${ext}`;
}

/** The text for a microphone failure, by the error's name. */
export function microphoneError(name: string | undefined): string {
  switch (name) {
    case 'NotAllowedError':
    case 'SecurityError': return 'تم رفض إذن الميكروفون. يمكنك السماح بالميكروفون من إعدادات المتصفح أو إرسال رسالة نصية.';
    case 'NotFoundError':
    case 'OverconstrainedError': return 'لم يُعثر على ميكروفون متّصل بهذا الجهاز.';
    case 'NotReadableError':
    case 'AbortError': return 'الميكروفون مستخدم من تطبيق آخر حالياً.';
    case 'NotSupportedError': return 'التسجيل الصوتي غير مدعوم في هذا المتصفح أو الجهاز.';
    case 'InterruptedError': return 'انقطع التسجيل الصوتي بشكل غير متوقع.';
    default: return 'تعذّر بدء التسجيل الصوتي. يرجى المحاولة لاحقاً.';
  }
}

/** The longest voice message in seconds: the shop's setting kept within 5..300. */
export function maxVoiceSeconds(setting: number): number {
  return Math.min(300, Math.max(5, Math.round(Number.isFinite(setting) ? setting : 60)));
}

/** Records one voice message from the microphone, in slices of 250 ms, stopped at the longest duration. */
export class VoiceRecorder {
  private recorder: MediaRecorder | null = null;
  private chunks: Blob[] = [];
  private started = 0;
  private stopTimer: ReturnType<typeof setTimeout> | null = null;
  private done: ((r: { file: File; durationSec: number } | string) => void) | null = null;

  /** Starts; resolves null once recording, or the refusal's text. */
  async start(maxSeconds: number, onAutoStop: (r: { file: File; durationSec: number } | string) => void): Promise<string | null> {
    if (typeof MediaRecorder === 'undefined' || !navigator.mediaDevices?.getUserMedia) return microphoneError('NotSupportedError');
    let stream: MediaStream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    } catch (e) {
      return microphoneError((e as { name?: string })?.name);
    }
    const type = voiceMimeType((t) => MediaRecorder.isTypeSupported(t));
    try {
      this.recorder = new MediaRecorder(stream, { mimeType: type });
    } catch {
      stream.getTracks().forEach((t) => t.stop());
      return microphoneError('NotSupportedError');
    }
    this.chunks = [];
    this.done = onAutoStop;
    this.recorder.ondataavailable = (e) => { if (e.data.size) this.chunks.push(e.data); };
    this.recorder.onerror = () => this.finish(microphoneError('InterruptedError'));
    this.recorder.onstop = () => {
      stream.getTracks().forEach((t) => t.stop());
      const blob = new Blob(this.chunks, { type: this.recorder?.mimeType || type });
      const durationSec = Math.max(1, Math.round((Date.now() - this.started) / 1000));
      if (blob.size === 0) this.finish('التسجيل الصوتي فارغ.');
      else if (blob.size > MAX_VOICE_BYTES) this.finish('حجم الرسالة الصوتية يتجاوز الحد المسموح (5 ميجابايت).');
      else this.finish({ file: new File([blob], voiceFileName(blob.type || type, Date.now()), { type: blob.type || type }), durationSec });
    };
    this.started = Date.now();
    this.recorder.start(250);
    this.stopTimer = setTimeout(() => this.stop(), maxSeconds * 1000);
    return null;
  }

  get recording(): boolean {
    return this.recorder?.state === 'recording';
  }

  stop(): void {
    if (this.stopTimer) clearTimeout(this.stopTimer);
    this.stopTimer = null;
    if (this.recorder?.state === 'recording') this.recorder.stop();
  }

  private finish(r: { file: File; durationSec: number } | string): void {
    const done = this.done;
    this.done = null;
    this.recorder = null;
    done?.(r);
  }
}
