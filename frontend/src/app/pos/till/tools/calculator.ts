export type CalculatorOperator = '+' | '-' | '*' | '/';

const round = (x: number, places: number) => {
  const f = 10 ** places;
  const r = Math.round(x * f) / f;
  return Object.is(r, -0) ? 0 : r;
};

function apply(a: number, op: CalculatorOperator, b: number): number {
  switch (op) {
    case '+': return round(a + b, 3);
    case '-': return round(a - b, 3);
    case '*': return round(a * b, 3);
    // Division by zero gives 0 rather than an error a cashier cannot act on.
    case '/': return b === 0 ? 0 : round(a / b, 3);
  }
}

/**
 * The till's calculator: operations chain left to right (no precedence),
 * each result rounded to three decimals; percent divides the display by 100
 * at four decimals.
 */
export class Calculator {
  private display = '0';
  private acc: number | null = null;
  private op: CalculatorOperator | null = null;
  /** The next digit starts a new number. */
  private fresh = true;

  get text(): string {
    return this.display;
  }

  /** The pending operation in words, for the line above the display ("12 +"). */
  get pending(): string {
    return this.acc !== null && this.op ? `${this.acc} ${this.op === '*' ? '×' : this.op === '/' ? '÷' : this.op === '-' ? '−' : '+'}` : '';
  }

  /** What the calculation comes to now (a pending operation included). */
  get value(): number {
    const shown = Number(this.display);
    return this.acc !== null && this.op && !this.fresh ? apply(this.acc, this.op, shown) : shown;
  }

  digit(d: string): void {
    if (!/^\d$/.test(d)) return;
    if (this.fresh) this.display = d;
    else if (this.display === '0') this.display = d;
    else if (this.display.replace(/[-.]/g, '').length < 15) this.display += d;
    this.fresh = false;
  }

  point(): void {
    if (this.fresh) this.display = '0.';
    else if (!this.display.includes('.')) this.display += '.';
    this.fresh = false;
  }

  operator(op: CalculatorOperator): void {
    if (this.acc !== null && this.op && !this.fresh) {
      this.acc = apply(this.acc, this.op, Number(this.display));
      this.display = String(this.acc);
    } else if (this.acc === null) {
      this.acc = Number(this.display);
    }
    this.op = op;
    this.fresh = true;
  }

  equals(): void {
    if (this.acc === null || !this.op) return;
    this.display = String(this.fresh ? this.acc : apply(this.acc, this.op, Number(this.display)));
    this.acc = null;
    this.op = null;
    this.fresh = true;
  }

  percent(): void {
    this.display = String(round(Number(this.display) / 100, 4));
    this.fresh = true;
  }

  backspace(): void {
    if (this.fresh) return;
    this.display = this.display.length > 1 ? this.display.slice(0, -1) : '0';
    if (this.display === '-') this.display = '0';
  }

  clear(): void {
    this.display = '0';
    this.acc = null;
    this.op = null;
    this.fresh = true;
  }

  /** A key of the keyboard; true when the calculator took it. */
  key(key: string): boolean {
    if (/^\d$/.test(key)) this.digit(key);
    else if (key === '.' || key === ',' || key === '٫') this.point();
    else if (key === '+' || key === '-' || key === '*' || key === '/') this.operator(key);
    else if (key === 'Enter' || key === '=') this.equals();
    else if (key === 'Backspace') this.backspace();
    else if (key === '%') this.percent();
    else return false;
    return true;
  }
}
