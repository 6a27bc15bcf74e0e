import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { Router } from '@angular/router';
import { moneyToText, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogFrame, KitMoneyInput, KitQuantityInput } from '../../shared';
import { CatalogProduct, isVariantParent } from '../../domain/catalog/catalog-product';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { FREE_RETURN_REASON, RefundMethod, defaultRefundFund, buildReturnDocument, returnBlocker, returnTotal, shownSerial } from '../../domain/returns/return-document';
import { FormLine, catalogPrice, freeLine, withUnit } from './return-form-lines';
import { ReturnSave, ReturnSaveError } from './return-save';
import { PosReturnResult } from './pos-return-modal';

export interface PosFreeReturnData {
  client: { id: string | number; name: string } | null;
}

const returnable = (p: CatalogProduct) => !isVariantParent(p) && p.product_type !== 'raw_material' && p.is_active !== false;

/** The till's return without an invoice: products typed or scanned, refunded in cash, by bank or to the till's client. */
@Component({
  selector: 'app-pos-free-return-modal',
  imports: [MoneyTextPipe, KitDialogFrame, KitQuantityInput, KitMoneyInput],
  templateUrl: './pos-free-return-modal.html',
  styleUrl: './returns.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PosFreeReturnModal {
  protected readonly data = inject<PosFreeReturnData>(DIALOG_DATA, { optional: true }) ?? { client: null };
  protected readonly ref = inject<DialogRef<PosReturnResult>>(DialogRef);
  private readonly catalog = inject(PosCatalogService);
  private readonly saving = inject(ReturnSave);
  private readonly notices = inject(NoticeService);
  private readonly sounds = inject(SoundService);
  private readonly settings = inject(StoreSettingsService);
  private readonly router = inject(Router);
  protected readonly reach = inject(ReachabilityService);
  protected readonly payments = inject(PosPaymentService);
  protected readonly String = String;

  protected readonly query = signal('');
  protected readonly lines = signal<FormLine[]>([]);
  protected readonly method = signal<RefundMethod>(this.data.client ? 'credit' : 'cash');
  protected readonly fund = signal<string | null>(null);
  protected readonly reason = signal(FREE_RETURN_REASON);
  protected readonly error = signal<string | null>(null);
  protected readonly busy = this.saving.busy;
  protected readonly decimals = this.settings.shopDecimals;
  protected readonly total = computed(() => returnTotal(this.lines(), this.decimals()));
  protected readonly matches = computed(() => {
    const q = this.query().trim();
    return q ? this.catalog.search(q, 40).filter(returnable).slice(0, 20) : [];
  });
  protected readonly funds = computed(() => (this.method() === 'credit' ? [] : this.method() === 'bank' ? this.payments.bankFunds() : this.payments.cashFunds()));

  constructor() {
    void this.payments.load().then(() => this.pickFund());
    this.pickFund();
  }

  private pickFund(): void {
    this.fund.set(defaultRefundFund(this.funds(), this.method()));
  }

  protected setMethod(m: string): void {
    if (m === 'credit' && !this.data.client) return;
    this.method.set(m as RefundMethod);
    this.pickFund();
  }

  /** Enter: an exact barcode, else the only match. */
  protected enter(): void {
    const text = this.query().trim();
    if (!text) return;
    const hit = this.catalog.findByCode(text);
    const product = hit?.product && returnable(hit.product) ? hit.product : this.matches().length === 1 ? this.matches()[0] : null;
    if (!product) {
      this.sounds.play('error');
      return void this.error.set(`لا صنف بـ«${text}»`);
    }
    this.add(product);
  }

  protected add(product: CatalogProduct): void {
    this.error.set(null);
    this.query.set('');
    const same = this.lines().find((l) => l.product === String(product.id) && l.factor === 1);
    if (same) return this.step(same.key, 1);
    const line = freeLine(product, this.decimals());
    line.units = line.units.filter((u) => u.unit === null || (product.units ?? []).find((x) => String(x.id) === u.unit)?.is_pos_selectable !== false);
    this.lines.update((ls) => [...ls, line]);
  }

  protected step(key: string, by: number): void {
    this.lines.update((ls) => ls.map((l) => (l.key === key ? { ...l, quantity: Math.max(0, Math.round((l.quantity + by) * 1000) / 1000) } : l)).filter((l) => l.quantity > 0));
  }

  protected setQuantity(key: string, value: number | null): void {
    this.lines.update((ls) => ls.map((l) => (l.key === key ? { ...l, quantity: Math.max(0, (value ?? 0) / 1000) } : l)).filter((l) => l.quantity > 0));
  }

  protected setPrice(key: string, value: number | null): void {
    this.lines.update((ls) => ls.map((l) => (l.key === key ? { ...l, price: value ?? 0, priceEdited: true } : l)));
  }

  protected setUnit(key: string, unitKey: string): void {
    this.lines.update((ls) => ls.map((l) => {
      const unit = l.units.find((u) => u.key === unitKey);
      const product = this.catalog.productsById().get(l.product ?? '');
      if (!unit || l.key !== key) return l;
      const moved = withUnit({ ...l, priceEdited: false }, unit, this.decimals(), product ?? null);
      return product ? { ...moved, price: catalogPrice(product, unit, this.decimals()) } : moved;
    }));
  }

  protected unitKeyOf(l: FormLine): string {
    return l.units.find((u) => Math.abs(u.factor - l.factor) < 0.001)?.key ?? '';
  }

  protected toFullForm(): void {
    this.ref.close();
    void this.router.navigate(['/sales/returns/new'], { queryParams: { client: this.data.client?.id ?? null, returnTo: '/' } });
  }

  protected async save(exchange: boolean): Promise<void> {
    if (this.busy()) return;
    const blocker = returnBlocker(this.lines(), { free: true, mayReturnUnlinked: true, refundMethod: this.method(), fund: this.fund() });
    if (blocker) return void this.error.set(blocker);
    this.error.set(null);
    const client = this.data.client;
    const payload = buildReturnDocument({
      sale: null, saleClientUuid: null, client: client?.id ?? null, refundMethod: this.method(), fund: this.fund(), reason: this.reason() || FREE_RETURN_REASON, note: '',
    }, this.lines(), this.decimals(), { withNames: true });
    try {
      const saved = await this.saving.save({ payload, action: 'الإرجاع', fundName: this.funds().find((f) => String(f.id) === this.fund())?.name ?? null, fallbackError: 'فشل تسجيل المرتجع' });
      if (!saved) return;
      const amount = toThousandthsOr(saved['total_amount'], this.total());
      if (saved['is_offline'] === true) this.notices.show('success', `حُفظ المرتجع على الجهاز بقيمة ${moneyToText(amount, this.decimals())}`, 'سيُرفع تلقائياً عند عودة الاتصال');
      else this.notices.success(`تم تسجيل المرتجع ${shownSerial(saved)} بقيمة ${moneyToText(amount, this.decimals())}`);
      this.ref.close({
        saved, exchange: exchange ? { returnId: String(saved['id']), serial: shownSerial(saved), amount, method: this.method(), client: client ? String(client.id) : null, decimals: this.decimals() } : null,
      });
    } catch (error) {
      this.sounds.play('error');
      this.error.set(error instanceof ReturnSaveError ? error.message : 'فشل تسجيل المرتجع');
    }
  }
}
