import { Routes } from '@angular/router';

export const routes: Routes = [
  {
    path: '',
    title: 'كستو — نظام المحاسبة ونقاط البيع',
    loadComponent: () => import('./core/start/start-page').then((m) => m.StartPage),
  },
  { path: '**', redirectTo: '' },
];
