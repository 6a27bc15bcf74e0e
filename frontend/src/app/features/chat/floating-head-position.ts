/** Where the floating head rests: a side and a height ratio, kept on the device. */
export const HEAD_POSITION_KEY = 'kesto_chat_head_pos_v1';
export const HEAD_SIZE = 56;
export const HEAD_MARGIN = 12;
export const TOP_RESERVE = 68;
export const BOTTOM_RESERVE = 84;

export interface HeadPosition { side: 'left' | 'right'; yRatio: number }

export const DEFAULT_HEAD_POSITION: HeadPosition = { side: 'left', yRatio: 0.74 };

export function readHeadPosition(raw: string | null): HeadPosition {
  try {
    const v = raw ? JSON.parse(raw) : null;
    if (v && (v.side === 'left' || v.side === 'right') && Number.isFinite(v.yRatio)) return { side: v.side, yRatio: Math.min(1, Math.max(0, v.yRatio)) };
  } catch { /* the default */ }
  return DEFAULT_HEAD_POSITION;
}

/** The top of the bubble in a viewport of `height` for a ratio. */
export function headTop(height: number, yRatio: number, size = HEAD_SIZE): number {
  const span = Math.max(0, height - TOP_RESERVE - BOTTOM_RESERVE - size);
  return TOP_RESERVE + span * yRatio;
}

/** Dropped at (x, y): the nearer side and the height ratio. */
export function snapHead(x: number, y: number, width: number, height: number, size = HEAD_SIZE): HeadPosition {
  const span = Math.max(1, height - TOP_RESERVE - BOTTOM_RESERVE - size);
  const ratio = Math.min(1, Math.max(0, (y - size / 2 - TOP_RESERVE) / span));
  return { side: x < width / 2 ? 'left' : 'right', yRatio: ratio };
}

/** A drop within 50 px of the point 88 px above the middle of the bottom edge dismisses the head. */
export function dropsToDismiss(x: number, y: number, width: number, height: number): boolean {
  return Math.hypot(x - width / 2, y - (height - 88)) <= 50;
}
