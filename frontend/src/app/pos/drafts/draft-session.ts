import { DestroyRef, Injectable, computed, inject, signal } from '@angular/core';
import { Subscription, filter } from 'rxjs';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { CustomerEvent, Draft, TakeoverPending, isTakeoverPending } from './draft';
import { DraftError, draftErrorText } from './draft-error';
import { DraftService } from './draft.service';
import { HeldSnapshot, snapshotFingerprint } from './held-snapshot';
import { approvalVerdict, readOnlyReasonOf, renewalSeconds, sessionNews } from './session-rules';

/** What puts a server payload on the screen (the till's cart). */
export type ApplyPayload = (payload: HeldSnapshot, draft: Draft) => void;

const isHidden = (): boolean => globalThis.document?.visibilityState === 'hidden';

/**
 * The editing session of the draft on this till's screen: its lease (opened,
 * renewed, released), what the screen may change (the edit guard and the
 * read-only reason), a colleague's changes while it is open, takeover, the
 * approval check before it becomes a sale, and the customer's copies.
 */
@Injectable({ providedIn: 'root' })
export class DraftSession {
  private readonly drafts = inject(DraftService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);

  private readonly current = signal<Draft | null>(null);
  private readonly notEditable = signal(false);
  private fingerprint: string | null = null;
  private apply: ApplyPayload | null = null;
  private renewTimer: ReturnType<typeof setInterval> | null = null;
  private takeoverTimer: ReturnType<typeof setTimeout> | null = null;
  private watch: Subscription | null = null;
  /** The revision whose customer copy the cashier agreed to edit. */
  private acknowledgedRev: number | null = null;
  /** The takeover request already asked about. */
  private askedTakeoverAt: string | null = null;

  /** The draft on screen, as last known. */
  readonly draft = this.current.asReadonly();
  readonly readOnly = computed(() => {
    const d = this.current();
    return !!d && !d.approved_at && (d.can?.edit === false || this.notEditable());
  });
  readonly readOnlyReason = computed(() => {
    const d = this.current();
    return d && this.readOnly() ? readOnlyReasonOf(d, this.settings.settings().heldPolicy.edit_mode) : '';
  });

  constructor() {
    inject(DestroyRef).onDestroy(() => this.clear());
  }

  /** Opens a session on a draft now on screen (stopping any other). */
  start(draft: Draft, snapshot: HeldSnapshot | null, apply: ApplyPayload): void {
    if (this.current()) void this.stop();
    this.current.set(draft);
    this.notEditable.set(false);
    this.fingerprint = snapshot ? snapshotFingerprint(snapshot) : null;
    this.apply = apply;
    this.acknowledgedRev = null;
    this.askedTakeoverAt = null;
    this.watch = this.drafts.changes$.pipe(filter((d) => String(d.id) === String(draft.id))).subscribe((d) => this.merge(d));
    void this.drafts.action(String(draft.id), 'open').then((answer) => {
      if (isTakeoverPending(answer) || !this.isOn(draft.id)) return;
      const lease = (answer as Draft).lease;
      if (lease && !lease.mine && lease.holder_name) this.notices.info(`يكملها ${lease.holder_name} الآن — فُتحت للقراءة`);
    }, (error) => this.renewFailed(error));
    this.scheduleRenewal();
  }

  /** Takes a draft the cart on screen already shows (a hold kept it on screen). */
  adopt(draft: Draft, snapshot: HeldSnapshot | null): void {
    if (!this.isOn(draft.id)) {
      this.start(draft, snapshot, this.apply ?? (() => undefined));
      return;
    }
    this.current.set({ ...this.current(), ...draft });
    this.fingerprint = snapshot ? snapshotFingerprint(snapshot) : null;
  }

  /** Ends the session, releasing the lease when asked and it is ours to release. */
  async stop(release = true): Promise<void> {
    const d = this.current();
    const releasable = release && !!d && !this.readOnly() && !d.approved_at;
    this.clear();
    if (releasable && d) await this.drafts.action(String(d.id), 'release').catch(() => undefined);
  }

  private clear(): void {
    this.watch?.unsubscribe();
    this.watch = null;
    if (this.renewTimer) clearInterval(this.renewTimer);
    if (this.takeoverTimer) clearTimeout(this.takeoverTimer);
    this.renewTimer = this.takeoverTimer = null;
    this.current.set(null);
    this.notEditable.set(false);
    this.fingerprint = null;
    this.apply = null;
  }

  /** Whether the cart differs from the draft as it was opened or last saved. */
  changed(snapshot: HeldSnapshot | null): boolean {
    return this.fingerprint === null || snapshotFingerprint(snapshot) !== this.fingerprint;
  }

  /** The revision a save over this draft starts from. */
  baseRev(): number | null {
    return this.current()?.head_rev ?? null;
  }

  private isOn(id: string): boolean {
    return String(this.current()?.id ?? '') === String(id);
  }

  private scheduleRenewal(): void {
    const seconds = renewalSeconds(this.settings.settings().heldPolicy);
    if (seconds === null) return;
    this.renewTimer = setInterval(() => {
      const d = this.current();
      if (!d || isHidden() || this.readOnly()) return;
      void this.drafts.action(String(d.id), 'renew').catch((error) => this.renewFailed(error));
    }, seconds * 1000);
  }

  private renewFailed(error: unknown): void {
    if (!this.current()) return;
    if (error instanceof DraftError && error.current) this.merge(error.current);
    else if (!(error instanceof DraftError && error.offline)) this.notEditable.set(true);
  }

  /** A newer copy of the draft on screen: merged, with a word when it matters to the cashier. */
  private merge(next: Draft): void {
    const before = this.current();
    if (!before || !this.isOn(next.id)) return;
    // An answer that left the server before a newer one reached us tells nothing new.
    if (Number(next.head_rev) < Number(before.head_rev)) return;
    const merged = { ...before, ...next };
    this.current.set(merged);
    if (next.can?.edit !== false && next.lease?.mine !== false) this.notEditable.set(false);
    for (const n of sessionNews(before, merged)) this.notices.warning(n);
    const asking = merged.lease?.mine && merged.takeover_requested_at ? merged.takeover_requested_at : null;
    if (asking && asking !== this.askedTakeoverAt) {
      this.askedTakeoverAt = asking;
      void this.answerTakeover(merged);
    }
  }

  private async answerTakeover(d: Draft): Promise<void> {
    const seconds = this.settings.settings().heldPolicy.takeover_ask_seconds;
    const a = await this.confirm.ask({
      title: 'طلب استلام',
      message: `${d.takeover_requested_by_name || 'زميلك'} يطلب استلام هذه الفاتورة. تُسلَّم وحدها بعد ${seconds} ثانية إن لم تردّ.`,
      confirmLabel: 'سلّمها له', cancelLabel: 'ارفض',
    });
    if (!this.isOn(d.id)) return;
    await this.drafts.action(String(d.id), 'takeover-answer', { accept: a.choice === 'confirm' }).catch(() => undefined);
  }

  /**
   * The edit guard every cart change asks first: a read-only draft refuses
   * with its reason; a customer's copy of the current revision asks once
   * (and refuses this change) under "warn_on_edit".
   */
  guard(): boolean {
    const d = this.current();
    if (!d) return true;
    if (this.readOnly()) {
      this.notices.warning(`${this.readOnlyReason()} — لا تُعدَّل من هنا`);
      return false;
    }
    const freeze = this.settings.settings().heldPolicy.proforma_freezes;
    const customerHasIt = d.proforma_rev !== null && d.proforma_rev !== undefined && d.proforma_rev === d.head_rev;
    if (freeze === 'warn_on_edit' && customerHasIt && this.acknowledgedRev !== d.head_rev) {
      void this.confirm.ask({
        title: 'الزبون استلم هذه النسخة',
        message: `طُبعت أو أُرسلت للزبون (النسخة ${d.head_rev}). تعديلها يجعل ما بيده قديماً.`,
        confirmLabel: 'عدّلها', cancelLabel: 'إلغاء',
      }).then((a) => {
        if (a.choice !== 'confirm' || !this.isOn(d.id)) return;
        this.acknowledgedRev = d.head_rev;
        this.notices.info('أعد ما كنت تفعله');
      });
      return false;
    }
    return true;
  }

  /** Asks to take the draft over; a pending answer is tried again after the holder's wait. */
  async takeover(): Promise<void> {
    const d = this.current();
    if (!d) return;
    if (this.takeoverTimer) clearTimeout(this.takeoverTimer);
    this.takeoverTimer = null;
    let answer: Draft | TakeoverPending;
    try {
      answer = await this.drafts.action(String(d.id), 'takeover');
    } catch (error) {
      this.notices.error(draftErrorText(error, 'تعذّر الاستلام'));
      return;
    }
    if (!this.isOn(d.id)) return;
    if (isTakeoverPending(answer)) {
      const wait = Number.isFinite(Number(answer.wait_seconds)) && answer.wait_seconds !== undefined ? Number(answer.wait_seconds) : 20;
      this.notices.info(`طُلب الاستلام من ${answer.holder || 'زميلك'} — يُقبل وحده بعد ${wait} ثانية إن لم يردّ`);
      this.takeoverTimer = setTimeout(() => {
        this.takeoverTimer = null;
        if (this.isOn(d.id) && this.readOnly()) void this.takeover();
      }, (wait + 1) * 1000);
      return;
    }
    this.notEditable.set(false);
    if (await this.reload()) this.notices.success('استلمتها — صارت لك');
  }

  /** Reads the draft again and puts the server's copy on screen. */
  async reload(): Promise<boolean> {
    const d = this.current();
    if (!d) return false;
    try {
      const fresh = await this.drafts.get(String(d.id));
      if (!fresh || !this.isOn(d.id)) return false;
      this.applyFromServer(fresh);
      return true;
    } catch {
      this.notices.error('لا اتصال — تعذّرت قراءة آخر نسخة');
      return false;
    }
  }

  /** Shows the server's copy of the draft on screen. */
  applyFromServer(draft: Draft): void {
    if (!this.isOn(draft.id)) return;
    this.current.set({ ...this.current(), ...draft });
    this.apply?.(draft.payload, draft);
    this.fingerprint = snapshotFingerprint(draft.payload);
  }

  /**
   * Whether the draft may be approved now (it is about to become a sale):
   * read again unless only local knowledge may be used; a block shows why, a
   * warning asks.
   */
  async approvalCheckAndFetch(onlyLocal = false, timeoutMs?: number): Promise<boolean> {
    const d = this.current();
    if (!d) return true;
    let known = d;
    if (!onlyLocal) {
      const fresh = await this.drafts.get(String(d.id), timeoutMs).catch(() => null);
      if (fresh && this.isOn(d.id)) known = this.current() ?? fresh;
    }
    const v = approvalVerdict(known, this.settings.settings().heldPolicy);
    if (v.kind === 'allow') return true;
    if (v.kind === 'block') {
      await this.confirm.ask({ title: 'لا تُعتمد الآن', message: v.text, hideCancel: true, confirmLabel: 'حسناً' });
      return false;
    }
    const a = await this.confirm.ask({ title: 'قبل الاعتماد', message: v.text, confirmLabel: 'اعتمد', cancelLabel: 'إلغاء' });
    return a.choice === 'confirm';
  }

  /** Notes on the draft that the customer was given this revision ("printed" or "shared"). */
  async recordCustomerEvent(event: CustomerEvent): Promise<void> {
    const d = this.current();
    if (!d) return;
    await this.drafts.action(String(d.id), 'events', { event }).catch(() => undefined);
  }
}
