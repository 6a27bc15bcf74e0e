/**
 * Hands a file to the browser's downloads (the desktop window saves it in
 * the downloads folder the same way), under a name that stays one file.
 */
export function saveFile(data: Blob | Uint8Array, name: string, type = 'application/octet-stream', doc: Document = document): void {
  const blob = data instanceof Blob ? data : new Blob([data as BlobPart], { type });
  const url = URL.createObjectURL(blob);
  const a = doc.createElement('a');
  a.href = url;
  a.download = safeFileName(name);
  a.rel = 'noopener';
  doc.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

/** A file name without folder separators, control characters or a leading dot; "ملف" when nothing is left. */
export function safeFileName(name: string): string {
  const cleaned = name.replace(/[\\/:*?"<>|\u0000-\u001f]+/g, '_').replace(/\.{2,}/g, '.').replace(/^[.\s]+/, '').trim();
  return cleaned || 'ملف';
}
