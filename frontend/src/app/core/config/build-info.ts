// Values fixed when the application is built (tools/build.mjs passes them to
// the compiler); a test or development run sees the fallbacks.
declare const KESTO_BUILD_TIME: string | undefined;
declare const KESTO_BUILD_SHA: string | undefined;
declare const KESTO_SHOP_DIRECTORY_ORIGIN: string | undefined;

/** Build time as ISO 8601 text to the minute. */
export const BUILD_TIME: string = typeof KESTO_BUILD_TIME === 'string' ? KESTO_BUILD_TIME : '';

/** Short revision id of the build. */
export const BUILD_SHA: string = typeof KESTO_BUILD_SHA === 'string' ? KESTO_BUILD_SHA : '';

/** The maker's shop directory, which turns a shop's short name into its host. */
export const SHOP_DIRECTORY_ORIGIN: string =
  typeof KESTO_SHOP_DIRECTORY_ORIGIN === 'string' && KESTO_SHOP_DIRECTORY_ORIGIN
    ? KESTO_SHOP_DIRECTORY_ORIGIN
    : 'https://directory.kesto.app';
