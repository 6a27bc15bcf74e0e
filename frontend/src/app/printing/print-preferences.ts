import { Injectable, inject, signal } from '@angular/core';
import { shopScopedKey } from '../core/session/shop-host';
import { readEnum, readFlag } from '../core/settings/device-preferences';
import { LOCAL_STORE } from '../core/storage/store-tokens';
import { KeyValueStore } from '../core/storage/web-storage';
import { PaperWidth } from './receipt/receipt-record';

export type DocumentFormat = 'thermal' | 'a4';

export const DEFAULT_PRINTER_PORT = 9100;

/** 1 to 253 letters, digits, "." and "-"; dotted digits are an IPv4 address; labels of 1..63 not edged by "-". */
export function isValidPrinterHost(value: string): boolean {
  const host = value.trim();
  if (host.length < 1 || host.length > 253) return false;
  if (!/^[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$/.test(host)) return false;
  if (/^[0-9.]+$/.test(host)) {
    const parts = host.split('.');
    return parts.length === 4 && parts.every((p) => /^(0|[1-9][0-9]{0,2})$/.test(p) && Number(p) <= 255);
  }
  return host.split('.').every((label) => label.length >= 1 && label.length <= 63 && !label.startsWith('-') && !label.endsWith('-'));
}

/** An integer 1..65535, anything else 9100. */
export function readPrinterPort(value: unknown): number {
  const text = typeof value === 'number' ? String(value) : typeof value === 'string' ? value.trim() : '';
  if (!/^[0-9]+$/.test(text)) return DEFAULT_PRINTER_PORT;
  const port = Number(text);
  return port >= 1 && port <= 65535 ? port : DEFAULT_PRINTER_PORT;
}

/** Whether a typed port is stored as typed. */
export function isValidPrinterPort(value: unknown): boolean {
  const text = typeof value === 'number' ? String(value) : typeof value === 'string' ? value.trim() : '';
  return /^[0-9]+$/.test(text) && Number(text) >= 1 && Number(text) <= 65535;
}

/**
 * Printing preferences: paper and formats belong to the device; printers
 * belong to the shop, so on the desktop each shop keeps its own.
 */
@Injectable({ providedIn: 'root' })
export class PrintPreferences {
  private readonly store: KeyValueStore = inject(LOCAL_STORE);

  readonly receiptPaperWidth = signal<PaperWidth>('80mm');
  readonly invoicePrinter = signal<DocumentFormat>('thermal');
  readonly documentPrinter = signal<DocumentFormat>('a4');
  readonly directSerialPrint = signal(false);
  readonly serialBaudRate = signal(9600);
  readonly autoPrintReceipt = signal(false);
  readonly networkPrinterHost = signal('');
  readonly networkPrinterPort = signal(DEFAULT_PRINTER_PORT);
  readonly desktopPrinterName = signal('');
  readonly desktopSilentPrint = signal(false);

  constructor() {
    this.reload();
  }

  /** Reads every preference again (the shop may have changed). */
  reload(): void {
    const s = this.store;
    const shopKey = (key: string) => shopScopedKey(key, s);
    this.receiptPaperWidth.set(readEnum(s, 'receiptPaperWidth', ['80mm', '58mm'], '80mm'));
    this.invoicePrinter.set(readEnum(s, 'invoicePrinter', ['thermal', 'a4'], 'thermal'));
    this.documentPrinter.set(readEnum(s, 'documentPrinter', ['thermal', 'a4'], 'a4'));
    this.directSerialPrint.set(readFlag(s, 'directSerialPrint', false));
    const baud = Number(s.get('serialBaudRate'));
    this.serialBaudRate.set(Number.isInteger(baud) && baud > 0 ? baud : 9600);
    this.autoPrintReceipt.set(readFlag(s, 'autoPrintReceipt', false));
    this.networkPrinterHost.set((s.get(shopKey('networkPrinterHost')) ?? '').trim());
    this.networkPrinterPort.set(readPrinterPort(s.get(shopKey('networkPrinterPort'))));
    this.desktopPrinterName.set((s.get(shopKey('desktopPrinterName')) ?? '').trim());
    this.desktopSilentPrint.set(readFlag(s, shopKey('desktopSilentPrint'), false));
  }

  setReceiptPaperWidth(value: PaperWidth): void { this.receiptPaperWidth.set(value); this.store.set('receiptPaperWidth', value); }
  setInvoicePrinter(value: DocumentFormat): void { this.invoicePrinter.set(value); this.store.set('invoicePrinter', value); }
  setDocumentPrinter(value: DocumentFormat): void { this.documentPrinter.set(value); this.store.set('documentPrinter', value); }
  setDirectSerialPrint(on: boolean): void { this.directSerialPrint.set(on); this.store.set('directSerialPrint', String(on)); }
  setAutoPrintReceipt(on: boolean): void { this.autoPrintReceipt.set(on); this.store.set('autoPrintReceipt', String(on)); }

  /** Stores an empty or valid host; answers false (nothing stored) for an invalid one. */
  setNetworkPrinterHost(value: string): boolean {
    const host = value.trim();
    if (host && !isValidPrinterHost(host)) return false;
    this.networkPrinterHost.set(host);
    this.store.set(shopScopedKey('networkPrinterHost', this.store), host);
    return true;
  }

  setNetworkPrinterPort(value: unknown): number {
    const port = readPrinterPort(value);
    this.networkPrinterPort.set(port);
    this.store.set(shopScopedKey('networkPrinterPort', this.store), String(port));
    return port;
  }

  setDesktopPrinterName(value: string): void {
    const name = value.trim();
    this.desktopPrinterName.set(name);
    this.store.set(shopScopedKey('desktopPrinterName', this.store), name);
  }

  setDesktopSilentPrint(on: boolean): void {
    this.desktopSilentPrint.set(on);
    this.store.set(shopScopedKey('desktopSilentPrint', this.store), String(on));
  }
}
