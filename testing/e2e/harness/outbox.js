'use strict';

/** The page's outbox rows, read directly from its browser database. */
function outbox(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('KestoWebAppDB');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const req = open.result.transaction('offlineQueue', 'readonly').objectStore('offlineQueue').getAll();
      req.onsuccess = () => { open.result.close(); resolve(req.result); };
      req.onerror = () => reject(req.error);
    };
  }));
}

module.exports = { outbox };
