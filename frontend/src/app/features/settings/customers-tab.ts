import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { RouterLink } from '@angular/router';
import { DEFAULT_PAYMENT_REQUEST_MESSAGE, DEFAULT_PORTAL_SUFFIX, DEFAULT_STATEMENT_MESSAGE } from '../../core/settings/shop-settings';
import { SettingsFormState } from './settings-form-state';

/** Clients, the statement portal and the message templates. */
@Component({
  selector: 'app-settings-customers-tab',
  imports: [RouterLink],
  template: `
    @if (form.draft(); as d) {
      <section class="s-card">
        <h2>الزبائن وكشف الحساب</h2>
        <label class="s-switch"><input type="checkbox" [checked]="d.require_client_phone" (change)="form.update('require_client_phone', $any($event.target).checked)" /> رقم الهاتف إلزامي للزبون</label>
      </section>
      <section class="s-card">
        <h2>بوابة كشف الحساب</h2>
        <label class="s-switch"><input type="checkbox" data-testid="portal-enabled" [checked]="d.portal_enabled" (change)="form.update('portal_enabled', $any($event.target).checked)" /> تفعيل بوابة كشف الحساب</label>
        @if (d.portal_enabled) {
          <p class="muted">يرى الزبون كشف حسابه وفواتيره وسنداته فقط، ولا يرى أسعار التكلفة ولا بيانات غيره.</p>
          <div class="s-grid">
            <label class="k-field"><span class="k-field__label">مدى السجل الذي يراه الزبون</span>
              <select class="k-input" (change)="form.update('portal_history_months', +$any($event.target).value)">
                @for (o of [[0, 'كل السجل'], [6, '6 أشهر'], [12, 'سنة'], [24, 'سنتان']]; track o[0]) { <option [value]="o[0]" [selected]="d.portal_history_months === o[0]">{{ o[1] }}</option> }
              </select></label>
            <label class="s-inline">صلاحية الرابط
              <input class="k-input s-num" type="number" min="1" max="365" [value]="d.portal_link_ttl_days" (input)="form.update('portal_link_ttl_days', $any($event.target).value)" /> يوماً</label>
          </div>
          <label class="s-switch"><input type="checkbox" [checked]="d.portal_show_client_name" (change)="form.update('portal_show_client_name', $any($event.target).checked)" /> إظهار اسم الزبون في صفحة الكشف</label>
          <label class="s-switch"><input type="checkbox" [checked]="d.portal_payment_requests_enabled" (change)="form.update('portal_payment_requests_enabled', $any($event.target).checked)" /> السماح للزبون بالإبلاغ عن دفعة</label>
          <p>أرقام الدفع للزبائن <a routerLink="/clients-page" [queryParams]="{ tab: 'channels' }">إدارتها</a></p>
          <label class="k-field"><span class="k-field__label">تذييل الرابط في الرسائل <button type="button" class="s-link-btn" (click)="form.update('portal_message_suffix', defaults.suffix)">النص الأصلي</button></span>
            <textarea class="k-input s-text" placeholder="المتغيرات: {link} و {pin}" [value]="d.portal_message_suffix" (input)="form.update('portal_message_suffix', $any($event.target).value)"></textarea></label>
        }
      </section>
      <section class="s-card">
        <h2>قوالب الرسائل</h2>
        <label class="k-field"><span class="k-field__label">رسالة المطالبة بالدين <button type="button" class="s-link-btn" (click)="form.update('payment_request_message', defaults.request)">الافتراضي</button></span>
          <textarea class="k-input s-text" [value]="d.payment_request_message" (input)="form.update('payment_request_message', $any($event.target).value)"></textarea>
          <span class="k-field__hint">{{ '{name}' }} اسم الزبون، {{ '{balance}' }} الرصيد، {{ '{currency}' }} عملة المحل</span></label>
        <label class="k-field"><span class="k-field__label">رسالة كشف الحساب <button type="button" class="s-link-btn" (click)="form.update('statement_message_template', defaults.statement)">الافتراضي</button></span>
          <textarea class="k-input s-text" [value]="d.statement_message_template" (input)="form.update('statement_message_template', $any($event.target).value)"></textarea>
          <span class="k-field__hint">وأيضاً {{ '{link}' }} الرابط و{{ '{pin}' }} رمز الدخول</span></label>
      </section>
    }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CustomersTab {
  protected readonly form = inject(SettingsFormState);
  protected readonly defaults = { request: DEFAULT_PAYMENT_REQUEST_MESSAGE, statement: DEFAULT_STATEMENT_MESSAGE, suffix: DEFAULT_PORTAL_SUFFIX };
}
