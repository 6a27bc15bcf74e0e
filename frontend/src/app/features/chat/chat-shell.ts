import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { ChatLauncherService } from '../../domain/chat/chat-launcher.service';
import { ChatWorkspaceComponent } from './chat-workspace.component';
import { HEAD_MARGIN, HEAD_POSITION_KEY, HEAD_SIZE, dropsToDismiss, headTop, readHeadPosition, snapHead } from './floating-head-position';

/** The chat on every screen: the badge button, the floating head and the drawer (loaded when first opened). */
@Component({
  selector: 'app-chat-shell',
  imports: [ChatWorkspaceComponent],
  template: `
    @if (launcher.canAccessAny()) {
      <button type="button" class="hbtn" data-testid="chat-button" title="المحادثات" (click)="launcher.toggleDrawer()">
        المحادثات @if (launcher.combinedUnreadBadge(); as n) { <span class="badge" data-testid="chat-badge">{{ n > 99 ? '99+' : n }}</span> }
      </button>
    }
    @if (launcher.floatingHead(); as head) {
      @if (!launcher.isChatRoute() && !launcher.drawerOpen()) {
        <div class="head" data-testid="chat-floating-head" [attr.data-kind]="head.kind" [class.head--urgent]="head.urgent"
          [style.top.px]="top()" [style.left.px]="pos().side === 'left' ? margin : null" [style.right.px]="pos().side === 'right' ? margin : null"
          [style.transform]="drag() ? 'translate(' + drag()!.dx + 'px,' + drag()!.dy + 'px)' : null"
          (pointerdown)="dragStart($event)" (pointermove)="dragMove($event)" (pointerup)="dragEnd($event)">
          <span class="head__avatar">{{ head.initials }}</span>
          <span class="head__count" data-testid="chat-floating-count">{{ head.unread }}</span>
          @if (launcher.floatingPreviewVisible()) {
            <span class="head__preview" [class.head__preview--right]="pos().side === 'right'" data-testid="chat-floating-preview">
              <strong>{{ head.title }}</strong><small>{{ head.sender }}: {{ head.preview }}</small>
            </span>
          }
        </div>
      }
    }
    @if (launcher.drawerOpen()) {
      <div class="scrim" (click)="launcher.closeDrawer()"></div>
      <aside class="drawer" data-testid="chat-drawer" role="dialog" aria-label="المحادثات">
        <header class="drawer__head"><strong>المحادثات</strong><button type="button" class="btn btn--small" aria-label="إغلاق" data-testid="chat-drawer-close" (click)="launcher.closeDrawer()">×</button></header>
        @defer { <app-chat-workspace [drawer]="true" /> } @loading { <p class="muted pad">جارٍ التحميل…</p> }
      </aside>
    }
  `,
  styles: `
    :host { display: contents; }
    .hbtn { position: relative; border: 1px solid var(--k-line); background: var(--k-surface); border-radius: 10px; padding: 4px 10px; cursor: pointer; }
    .badge { position: absolute; top: -6px; inset-inline-end: -6px; min-width: 18px; padding: 0 5px; border-radius: 999px; background: var(--k-danger); color: #fff; font-size: 11px; font-weight: 700; }
    .head { position: fixed; z-index: var(--kit-layer-float); width: 56px; height: 56px; border-radius: 50%; background: var(--k-primary); color: #fff; display: grid; place-items: center; cursor: pointer; box-shadow: 0 6px 18px rgb(0 0 0 / 25%); touch-action: none; user-select: none; }
    .head--urgent { background: var(--k-warning); }
    .head__avatar { font-weight: 800; font-size: 18px; }
    .head__count { position: absolute; top: -4px; inset-inline-end: -4px; min-width: 20px; height: 20px; border-radius: 999px; background: var(--k-danger); font-size: 12px; display: grid; place-items: center; }
    .head__preview { position: absolute; left: 64px; width: 240px; background: var(--k-surface); color: var(--k-ink); border: 1px solid var(--k-line); border-radius: 12px; padding: 8px 10px; display: flex; flex-direction: column; gap: 2px; box-shadow: 0 6px 18px rgb(0 0 0 / 15%); }
    .head__preview--right { left: auto; right: 64px; }
    .scrim { position: fixed; inset: 0; z-index: var(--kit-layer-drawer); background: rgb(0 0 0 / 25%); }
    .drawer { position: fixed; inset-block: 0; inset-inline-end: 0; z-index: calc(var(--kit-layer-drawer) + 10); width: min(440px, 100vw); background: var(--k-surface); display: flex; flex-direction: column; box-shadow: -6px 0 24px rgb(0 0 0 / 20%); }
    .drawer__head { display: flex; justify-content: space-between; align-items: center; padding: 10px 12px; border-bottom: 1px solid var(--k-line); }
    .drawer app-chat-workspace { flex: 1; min-height: 0; }
    .pad { padding: 16px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ChatShell {
  protected readonly launcher = inject(ChatLauncherService);
  private readonly store = inject(LOCAL_STORE);
  protected readonly margin = HEAD_MARGIN;
  protected readonly pos = signal(readHeadPosition(this.store.get(HEAD_POSITION_KEY)));
  protected readonly height = signal(globalThis.innerHeight || 800);
  protected readonly top = computed(() => headTop(this.height(), this.pos().yRatio));
  protected readonly drag = signal<{ x0: number; y0: number; dx: number; dy: number } | null>(null);

  protected dragStart(e: PointerEvent): void {
    (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
    this.height.set(globalThis.innerHeight || 800);
    this.drag.set({ x0: e.clientX, y0: e.clientY, dx: 0, dy: 0 });
  }

  protected dragMove(e: PointerEvent): void {
    const d = this.drag();
    if (d) this.drag.set({ ...d, dx: e.clientX - d.x0, dy: e.clientY - d.y0 });
  }

  protected dragEnd(e: PointerEvent): void {
    const d = this.drag();
    this.drag.set(null);
    if (!d) return;
    // A tap opens; a drag moves, or dismisses when dropped on the bottom target.
    if (Math.hypot(d.dx, d.dy) < 6) {
      this.launcher.openFloatingHead();
      return;
    }
    const w = globalThis.innerWidth || 1280;
    const h = globalThis.innerHeight || 800;
    if (dropsToDismiss(e.clientX, e.clientY, w, h)) {
      this.launcher.dismissFloatingHead();
      return;
    }
    const next = snapHead(e.clientX, e.clientY, w, h, HEAD_SIZE);
    this.pos.set(next);
    this.store.set(HEAD_POSITION_KEY, JSON.stringify(next));
  }
}
