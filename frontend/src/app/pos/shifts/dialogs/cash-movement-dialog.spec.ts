import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { TestBed } from '@angular/core/testing';
import { describe, expect, it } from 'vitest';
import { ShiftService } from '../../../domain/shifts/shift.service';
import { ShiftError } from '../../../domain/shifts/shift-types';
import { CashMovementData, CashMovementDialog } from './cash-movement-dialog';

/** The dialog after the server refused the movement with `refusal`. */
async function refused(refusal: ShiftError, fromTill: boolean): Promise<string> {
  TestBed.configureTestingModule({
    providers: [
      { provide: DIALOG_DATA, useValue: { shift: { id: 4, status: 'open' }, decimals: 2, fromTill } satisfies CashMovementData },
      { provide: DialogRef, useValue: { close: () => undefined } },
      { provide: ShiftService, useValue: { addCashMovement: () => Promise.reject(refusal) } },
    ],
  });
  const fixture = TestBed.createComponent(CashMovementDialog);
  fixture.detectChanges();
  await fixture.componentInstance.submit();
  fixture.detectChanges();
  return (fixture.nativeElement as HTMLElement).querySelector('[data-testid="dialog-error"]')?.textContent?.trim() ?? '';
}

describe('drawer movement refused', () => {
  it.each([
    ['from the till, no text', new ShiftError(''), true, 'فشل تسجيل حركة الدرج'],
    ['from the shifts screen, no text', new ShiftError(''), false, 'فشل تسجيل حركة النقد'],
    ['the server\'s own text wins', new ShiftError('الوردية مغلقة'), true, 'الوردية مغلقة'],
  ])('%s', async (_name, refusal, fromTill, shown) => {
    expect(await refused(refusal, fromTill)).toBe(shown);
  });
});
