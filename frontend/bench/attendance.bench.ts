// The day's board and the records page built on the device from a year of
// attendance for 300 employees (about 90,000 mirror rows) and 1,000 queued
// check-ins and check-outs, against a plain filter and sort of the same rows
// in the same run.
import { buildDeviceBoard, buildDeviceRecords } from '../src/app/features/hr/device-attendance';
import { OutboxJob } from '../src/app/offline/store/job-row';
import { time } from './timing';

const EMPLOYEES = 300;
const DAYS = 300;
const JOBS = 1000;
const day = (i: number) => new Date(Date.UTC(2026, 0, 1) + i * 86_400_000).toISOString().slice(0, 10);

const employees = Array.from({ length: EMPLOYEES }, (_, i) => ({ id: i + 1, name: `موظف ${i + 1}`, employee_code: `E-${i + 1}`, is_active: 1 }));
const attendance = [];
for (let d = 0; d < DAYS; d++) {
  for (let e = 1; e <= EMPLOYEES; e++) {
    attendance.push({ id: d * EMPLOYEES + e, employee: e, date: day(d), check_in: '08:00:00', check_out: '16:00:00', worked_hours: '8.00', status: 'present' });
  }
}
const last = day(DAYS - 1);
const jobs: OutboxJob[] = Array.from({ length: JOBS }, (_, i) => ({
  id: i + 1, type: i % 2 ? 'attendance_check_out' : 'attendance_check_in', status: 'pending', created_at: i,
  payload: { employee_id: (i % EMPLOYEES) + 1, date: day(DAYS - 1 - Math.floor(i / 200)), [i % 2 ? 'check_out' : 'check_in']: i % 2 ? '17:00:00' : '07:30:00' },
}));
const src = { employees, attendance, jobs, zone: 'Asia/Hebron' };

let sink = 0;
const results = [
  time('plain filter of the day\'s rows (baseline)', () => { sink += attendance.filter((r) => r.date === last).length; }),
  time('buildDeviceBoard for one day', () => { sink += buildDeviceBoard(src, last).board.length; }),
  time('plain filter and sort of a month (baseline)', () => {
    sink += attendance.filter((r) => r.date >= day(DAYS - 30)).sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : a.employee - b.employee)).slice(0, 50).length;
  }),
  time('buildDeviceRecords, a month, first page', () => { sink += buildDeviceRecords(src, { from: day(DAYS - 30) }, 1).results.length; }),
];
console.log(JSON.stringify({ mirror_rows: attendance.length, jobs: jobs.length, results, sink: sink > 0 }, null, 2));
