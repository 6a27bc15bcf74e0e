import { Injectable, inject } from '@angular/core';
import { toThousandthsOr } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { isDesktop } from '../../core/platform/desktop-mode';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { formatDateTime } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { openExternalLater } from '../../core/platform/safe-url';
import { NO_PHONE_TEXT, checkBalance, datedDemand } from './balance-check';
import { ClientService } from './client.service';

/** The client a reminder is sent to, as the screen shows it. */
export interface ReminderClient {
  id: string | number;
  name: string;
  phone?: string | null;
  balance?: unknown;
}

export const POPUP_BLOCKED_TEXT = 'منع المتصفح فتح نافذة واتساب — اسمح بالنوافذ المنبثقة لهذا الموقع ثم أعد المحاولة';

/**
 * The payment reminder through WhatsApp: the balance is read afresh first
 * (8 s at most), a settled account sends nothing, a changed or unverified
 * balance asks before sending. In a browser the window opens on the click
 * (a window opened after the wait is blocked) and is closed when nothing
 * is sent; a blocked window is said, never silent.
 */
@Injectable({ providedIn: 'root' })
export class ClientReminder {
  private readonly clients = inject(ClientService);
  private readonly money = inject(CurrencyConfigService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);

  /** Call from the click itself. True when the chat was opened. */
  async send(client: ReminderClient): Promise<boolean> {
    const phone = String(client.phone ?? '').trim();
    if (!phone) {
      this.notices.warning(NO_PHONE_TEXT);
      return false;
    }
    const win = openExternalLater(isDesktop());
    if (win.blocked) {
      this.notices.error(POPUP_BLOCKED_TEXT);
      return false;
    }
    const name = client.name || 'الزبون';
    const onScreen = toThousandthsOr(client.balance ?? 0, 0);
    const check = await checkBalance(() => this.clients.fetchClient(String(client.id)), onScreen, () => Date.now());
    const balance = this.money.formatPlain(check.balance / 1000);
    if (check.balance <= 0) {
      win.cancel();
      this.notices.info('لا دين على هذا الزبون الآن', check.state === 'changed'
        ? `كان على الشاشة رصيدٌ آخر، لكن رصيد ${name} الحالي ${balance} — على الأرجح سُدّد من جهازٍ آخر.`
        : `رصيد ${name} ${balance}، فلا مطالبة.`);
      return false;
    }
    if (check.state !== 'verified') {
      const changed = check.state === 'changed';
      const answer = await this.confirm.ask(changed
        ? { title: 'تغيّر الرصيد', message: `رصيد ${name} الآن ${balance} — غير ما كان على الشاشة. المطالبة ستُرسل بالرقم الحالي.`, confirmLabel: 'متابعة', cancelLabel: 'إلغاء' }
        : { title: 'تعذّر التأكّد من الرصيد', message: `لا ردّ من الخادم. آخر ما يعرفه هذا الجهاز أن على ${name} ${balance} — وقد يكون سُدّد من جهازٍ آخر. أترسل المطالبة بهذا الرقم؟`, confirmLabel: 'أرسل بهذا الرقم', cancelLabel: 'لا ترسل' });
      if (answer.choice !== 'confirm') {
        win.cancel();
        return false;
      }
    }
    const template = this.settings.settings().paymentRequestMessage || 'مرحباً {name}، رصيدكم المستحق {balance}.';
    const rendered = this.money.renderPaymentMessage(template, { name, balance: check.balance / 1000 });
    const text = datedDemand(rendered, template.includes('{date}'), check, formatDateTime(check.at, this.settings.regionalSettings()));
    return win.go(this.money.whatsappUrl(phone, text));
  }
}
