// The offline client directory over 20,000 local clients and 1,000 pending
// jobs: per keystroke the page and the summary from the directory the
// service keeps (the pending balances laid over once), and that directory
// built anew after a change, against a bare filter of the same rows in the
// same run.
import { ClientDirectory, localClients } from '../src/app/domain/parties/local-directory';
import { OutboxJob } from '../src/app/offline/store/job-row';
import { time } from './timing';

const NAMES = ['أحمد', 'سارة', 'محمد', 'هدى', 'خليل', 'رامي', 'نور', 'عائشة', 'سامي', 'ليلى'];
const mirror = Array.from({ length: 20_000 }, (_, i) => ({
  id: i + 1, client_name: `${NAMES[i % NAMES.length]} ${i}`, phone: `059${String(i).padStart(7, '0')}`,
  balance: (((i * 7919) % 200_000) / 100 - 500).toFixed(2), debt_limit: i % 5 ? '0' : '1000', client_number_display: `#${i + 1}`,
}));
const jobs: OutboxJob[] = Array.from({ length: 1_000 }, (_, i) => ({
  id: i + 1, type: i % 4 ? 'payment' : 'sale', status: 'pending', created_at: i, retry_count: 0, next_attempt_at: 0,
  payload: i % 4
    ? { client: (i * 13) % 20_000 + 1, transaction_type: 'receipt', amount: '12.50', discount: '0', fund: 1 }
    : { client: (i * 17) % 20_000 + 1, amount: '30.00', payment_type: 'credit' },
}) as OutboxJob);
const keystrokes = ['أ', 'أح', 'أحم', 'أحمد', 'أحمد 1', '059'];

let sink = 0;
const directory = new ClientDirectory(localClients(mirror, [], jobs, 2));
const results = [
  time('bare filter of the same rows by name, per keystroke (baseline)', () => {
    for (const q of keystrokes) sink += mirror.filter((r) => r.client_name.toLowerCase().includes(q) || r.phone.includes(q)).length;
  }),
  time('page and summary from the kept directory (pending balances laid over once), per keystroke', () => {
    for (const q of keystrokes) {
      const params = { q, ordering: 'debt-desc' };
      sink += directory.select(params, 2).rows.length + directory.select(params, 2).summary.count;
    }
  }),
  time('status "indebted" from a directory built anew (the overlay, the rows read, the order), once', () => {
    sink += new ClientDirectory(localClients(mirror, [], jobs, 2)).select({ status: 'indebted' }, 2).rows.length;
  }),
];
console.log(JSON.stringify({ clients: mirror.length, jobs: jobs.length, keystrokes: keystrokes.length, results, sink: sink > 0 }, null, 2));
