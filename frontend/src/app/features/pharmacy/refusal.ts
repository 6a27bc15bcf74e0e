import { firstErrorText } from '../../domain/returns/return-document';
import { errorBody } from '../../core/session/http-errors';

/** The server's first message of a refusal, else the screen's own text. */
export function refusalText(error: unknown, fallback: string): string {
  return firstErrorText(errorBody(error)) ?? fallback;
}
