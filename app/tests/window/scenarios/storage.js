// Reads what a previous run left in the page's storage, then leaves a value
// for the next run.
const stored = localStorage.getItem('kesto_harness_probe');
localStorage.setItem('kesto_harness_probe', 'kept-' + location.origin);
return JSON.stringify({ stored });
