import { Injectable } from '@angular/core';
import { qrDataUrl } from '../../shared/qr/qr-data-url';

/** QR images of the shop's links, made once per link and kept for the life of the page. */
@Injectable({ providedIn: 'root' })
export class QrImages {
  private readonly images = new Map<string, string>();
  private readonly making = new Map<string, Promise<string | null>>();

  /** The image of a link when it is ready; otherwise null, and its making starts. */
  image(link: string): string | null {
    if (!link) return null;
    const ready = this.images.get(link);
    if (ready) return ready;
    void this.prepare(link);
    return null;
  }

  /** Makes a link's image; a link that cannot be made gives null and is tried again next time. */
  prepare(link: string): Promise<string | null> {
    if (!link) return Promise.resolve(null);
    const ready = this.images.get(link);
    if (ready) return Promise.resolve(ready);
    let job = this.making.get(link);
    if (!job) {
      job = qrDataUrl(link, { margin: 0, width: 176, errorCorrectionLevel: 'M' })
        .then((url) => {
          this.images.set(link, url);
          return url;
        })
        .catch(() => null)
        .finally(() => this.making.delete(link));
      this.making.set(link, job);
    }
    return job;
  }
}
