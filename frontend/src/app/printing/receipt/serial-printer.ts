import { Injectable } from '@angular/core';

/** The part of a Web Serial port the receipt roads use. */
interface SerialPortLike {
  readable: unknown;
  writable: WritableStream<Uint8Array> | null;
  open(options: { baudRate: number }): Promise<void>;
}

interface SerialLike {
  getPorts(): Promise<SerialPortLike[]>;
}

export const SERIAL_CHUNK = 2048;

/**
 * ESC/POS over Web Serial. The page never asks for a port: it reuses the one
 * it opened, else the first port the browser already granted it.
 */
@Injectable({ providedIn: 'root' })
export class SerialPrinter {
  private port: SerialPortLike | null = null;

  private serial(): SerialLike | null {
    const nav = globalThis.navigator as Navigator & { serial?: SerialLike };
    return nav?.serial ?? null;
  }

  isWebSerialSupported(): boolean {
    return this.serial() !== null;
  }

  async getConnectedPort(baudRate = 9600): Promise<SerialPortLike | null> {
    if (this.port?.writable) return this.port;
    const serial = this.serial();
    if (!serial) return null;
    try {
      const [first] = await serial.getPorts();
      if (!first) return null;
      if (!first.writable) await first.open({ baudRate: baudRate > 0 ? baudRate : 9600 });
      this.port = first;
      return first;
    } catch (error) {
      console.warn('تعذّر استعادة الاتصال بمنفذ الطابعة المصرح', error);
      return null;
    }
  }

  /** Writes the bytes in chunks of SERIAL_CHUNK; false when no port or a write fails. */
  async write(bytes: Uint8Array, baudRate: number): Promise<boolean> {
    const port = await this.getConnectedPort(baudRate);
    if (!port?.writable) return false;
    const writer = port.writable.getWriter();
    try {
      for (let at = 0; at < bytes.length; at += SERIAL_CHUNK) await writer.write(bytes.subarray(at, at + SERIAL_CHUNK));
      return true;
    } catch (error) {
      console.error('فشلت الطباعة المباشرة عبر المنفذ التسلسلي', error);
      return false;
    } finally {
      writer.releaseLock();
    }
  }
}
