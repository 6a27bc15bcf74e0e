import { HttpErrorResponse } from '@angular/common/http';
import { Signal, signal } from '@angular/core';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { BusyActions, KitDialogService } from '../../shared';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import type { ItemAction } from './order-items.component';
import { ModifierDialog, ModifierDialogData, ModifierDialogResult } from './modifier-dialog';
import { groupsFor, isPreparedItem, isSentItem, serverError } from './restaurant-rules';
import { SplitDialog } from './split-dialog';
import { VoidDialog, VoidDialogData, VoidDialogResult } from './void-dialog';
import { RestaurantService } from './restaurant.service';
import { Id, KitchenTicket, ModifierGroup, OrderItem, TableOrder } from './restaurant-types';

/** Where the screen is: the waiter's screen and the till word a few answers differently. */
export interface EditingTexts {
  noteSaved: string;
  voidReasonMissing: string;
  sent: (tickets: number) => string;
}

export const WAITER_TEXTS: EditingTexts = {
  noteSaved: 'حُفظت ملاحظة الصنف',
  voidReasonMissing: 'سبب الإلغاء إلزامي',
  sent: (n) => (n > 0 ? `أُرسلت الجولة — ${n} بون` : 'أُرسل الطلب، لكن لم يُنشأ بون مطبخ لأن الأصناف غير مربوطة بمحطة تحضير في إعدادات المنيو'),
};

export const TILL_TEXTS: EditingTexts = {
  noteSaved: 'تم حفظ ملاحظة التحضير',
  voidReasonMissing: 'يرجى كتابة سبب الإلغاء',
  sent: () => 'أُرسلت البنود للمطبخ',
};

const is404 = (e: unknown) => e instanceof HttpErrorResponse && e.status === 404;

/**
 * The changes both the waiter's screen and the till make to an order's
 * items: adding a dish with its options, quantities, notes, removing a draft,
 * voiding what reached the kitchen, serving, and sending a round. Every
 * answer replaces the order shown; a 404 reads the order again quietly.
 */
export class OrderEditing {
  readonly order = signal<TableOrder | null>(null);
  readonly busy = new BusyActions();
  /** The shop's setting: a prepared item is voided only with a manager's code. */
  readonly voidCodeRequired = signal(false);

  constructor(
    private readonly api: RestaurantService,
    private readonly notices: NoticeService,
    private readonly confirm: ConfirmService,
    private readonly dialogs: KitDialogService,
    private readonly groups: Signal<ModifierGroup[]>,
    private readonly texts: EditingTexts,
    private readonly reload: () => Promise<void>,
    private readonly till = false,
  ) {}

  private async apply(key: string, call: (order: TableOrder) => Promise<TableOrder>, failure: string): Promise<boolean> {
    const o = this.order();
    if (!o) return false;
    return (await this.busy.run(key, async () => {
      try {
        this.order.set(await call(o));
        return true;
      } catch (e) {
        if (is404(e)) await this.reload();
        else this.notices.error(serverError(e, failure));
        return false;
      }
    })) ?? false;
  }

  /** A dish of the catalogue: at once without options, else after the options dialog. */
  async addDish(p: CatalogProduct): Promise<boolean> {
    if (p.id === undefined) return false;
    const product = { id: p.id, product_name: p.product_name ?? '', category: p.category ?? p.category_id ?? null };
    const groups = groupsFor(this.groups(), product);
    let choice: ModifierDialogResult | undefined = { modifierIds: [], quantity: 1 };
    if (groups.length) {
      choice = await this.dialogs.open<ModifierDialogResult, ModifierDialogData>(ModifierDialog, { productName: product.product_name, groups, till: this.till });
      if (!choice) return false;
    }
    const { modifierIds, quantity } = choice;
    const o = this.order();
    // The till adds to a draft line of the same dish without options or note.
    const same = this.till && !modifierIds.length ? o?.items.find((i) => i.status === 'draft' && String(i.product) === String(product.id) && !i.modifiers.length && !i.note) : undefined;
    if (same) return this.apply(`qty-${same.id}`, (ord) => this.api.updateItem(ord.id, same.id, { quantity: same.quantity + quantity }), 'تعذّرت إضافة الصنف');
    return this.apply(`add-${product.id}-${modifierIds.join('.')}`, (ord) => this.api.addItem(ord.id, { product: product.id, quantity, modifier_ids: modifierIds }), 'تعذّرت إضافة الصنف');
  }

  /** Plus or minus one; a quantity of zero removes the line. */
  async step(item: OrderItem, by: 1 | -1): Promise<void> {
    const quantity = item.quantity + by;
    if (quantity <= 0) {
      await this.remove(item);
      return;
    }
    await this.apply(`qty-${item.id}`, (o) => this.api.updateItem(o.id, item.id, { quantity }), 'تعذّر تعديل الكمية');
  }

  async note(item: OrderItem): Promise<void> {
    const answer = await this.confirm.confirm({ title: 'ملاحظة للمطبخ', inputPlaceholder: 'مثلاً: بدون بصل', inputValue: item.note, confirmLabel: 'حفظ' });
    if (answer.choice !== 'confirm') return;
    if (await this.apply(`note-${item.id}`, (o) => this.api.updateItem(o.id, item.id, { note: answer.input }), 'تعذّر حفظ الملاحظة')) this.notices.success(this.texts.noteSaved);
  }

  /** A draft is deleted; an item the kitchen has is voided with a reason. */
  async remove(item: OrderItem, canVoid = true): Promise<void> {
    if (!isSentItem(item)) {
      await this.apply(`del-${item.id}`, (o) => this.api.removeItem(o.id, item.id), 'تعذّر حذف الصنف');
      return;
    }
    if (!canVoid) {
      this.notices.error('إلغاء بندٍ وصل للمطبخ يحتاج صلاحية الشطب');
      return;
    }
    const askCode = this.voidCodeRequired() && isPreparedItem(item);
    const answer = await this.dialogs.open<VoidDialogResult, VoidDialogData>(VoidDialog, { itemName: item.product_name, askCode });
    if (!answer) return;
    const reason = answer.reason.trim();
    if (!reason) return void this.notices.error(this.texts.voidReasonMissing);
    const code = answer.managerCode.trim();
    if (askCode && !code) return void this.notices.error('إلغاء بندٍ حُضّر يحتاج رمز مدير');
    await this.apply(`void-${item.id}`, (o) => this.api.voidItem(o.id, item.id, reason, askCode ? code : undefined), 'تعذّر إلغاء البند');
  }

  /** One of the item list's buttons. */
  act(item: OrderItem, action: ItemAction, canVoid: boolean): Promise<void> {
    if (action === 'served') return this.served(item);
    if (action === 'plus' || action === 'minus') return this.step(item, action === 'plus' ? 1 : -1);
    if (action === 'note') return this.note(item);
    return this.remove(item, canVoid);
  }

  async served(item: OrderItem): Promise<void> {
    await this.apply(`served-${item.id}`, (o) => this.api.markItemServed(o.id, item.id), 'تعذّر تسليم البند');
  }

  /** Takes another open order's items into this one. */
  async merge(source: Id): Promise<boolean> {
    const done = await this.apply('merge', (o) => this.api.mergeOrders(o.id, source), 'تعذّر دمج الطلب');
    if (done) this.notices.success('دُمج الطلب');
    return done;
  }

  /** Moves the items chosen in the dialog to an order paid on its own; answers that order, or null. */
  async split(): Promise<TableOrder | null> {
    const o = this.order();
    if (!o) return null;
    const items = o.items.filter((i) => i.status !== 'void');
    const chosen = await this.dialogs.open<Id[]>(SplitDialog, { items });
    if (!chosen?.length) return null;
    const part = await this.busy.run('split', async () => {
      try {
        return await this.api.splitOrder(o.id, chosen);
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّر فصل الحساب'));
        return null;
      }
    });
    if (part) await this.reload();
    return part ?? null;
  }

  /** Sends the drafts as a round; answers the tickets made, or null when nothing was sent. */
  async send(): Promise<KitchenTicket[] | null> {
    const o = this.order();
    if (!o || !o.items.some((i) => i.status === 'draft')) return null;
    const reply = await this.busy.run('send', async () => {
      try {
        const r = await this.api.sendToKitchen(o.id);
        this.order.set(r.order);
        this.notices.success(this.texts.sent(r.tickets.length));
        return r;
      } catch (e) {
        this.notices.error(serverError(e, 'تعذّر الإرسال للمطبخ'));
        return null;
      }
    });
    return reply ? reply.tickets : null;
  }
}
