/** What the shift dialogs share: a figure row, an error line, the currency grid. */
export const SHIFT_DIALOG_STYLES = `
  .sd-figure { display: flex; justify-content: space-between; gap: 12px; padding: 6px 10px; margin-bottom: 8px; border-radius: 8px; background: var(--k-bg); }
  .sd-figure strong { font-variant-numeric: tabular-nums; }
  .sd-error { margin: 6px 0; color: var(--k-danger); font-size: 14px; }
  .sd-note { margin: 6px 0 10px; font-size: 13px; color: var(--k-muted); }
  .sd-grid { display: grid; grid-template-columns: 70px 1fr auto; gap: 8px; align-items: center; margin-bottom: 8px; }
  .sd-grid .code { font-weight: 700; }
  .tone-danger { color: var(--k-danger); } .tone-gold { color: var(--k-warning); } .tone-brand { color: var(--k-primary-strong); }
  textarea.k-input, select.k-input { min-height: 42px; padding: 8px 12px; }
  .sd-choice { display: flex; gap: 8px; margin-bottom: 10px; }
  .sd-choice .btn[aria-pressed='true'] { border-color: var(--k-primary); background: var(--k-primary-soft); color: var(--k-primary-strong); }
`;
