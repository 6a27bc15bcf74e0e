import { registerLocaleData } from '@angular/common';
import localeAr from '@angular/common/locales/ar';
import { bootstrapApplication } from '@angular/platform-browser';
import { App } from './app/app';
import { appConfig } from './app/app.config';
import { dismissBootScreen } from './app/core/boot/boot-screen';

registerLocaleData(localeAr);

bootstrapApplication(App, appConfig)
  .catch((error: unknown) => console.error('Kesto failed to start', error))
  .finally(() => dismissBootScreen());
