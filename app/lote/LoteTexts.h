#pragma once

#include <string>
#include <string_view>

#include "app/lote/SystemWords.h"

namespace vendrola::lote {

// A text of the companion's, as a string.
inline std::string Text(std::string_view text) {
  return std::string(text);
}

// What the companion says, exactly as the user reads it. The per-file errors
// of the picture code keep their own wording (core/Messages.h); these are the
// companion's own texts, in Portuguese like the windows. Placeholders are
// filled in order by FormatMessage.
namespace txt {
inline constexpr std::string_view kProgramName = "vendrola-lote";
// The window's answer to an empty password field, word for word.
inline constexpr std::string_view kEnterPassword = "Entre com a Senha";
inline constexpr std::string_view kPasswordPrompt = "Senha: ";
inline constexpr std::string_view kRepeatPrompt = "Repita a senha: ";
inline constexpr std::string_view kPasswordsDiffer = "As senhas digitadas não conferem.";
inline constexpr std::string_view kNoOutputChoice =
    "Escolha onde gravar: --saida PASTA grava as fotos codificadas em outra pasta, "
    "--substituir substitui os arquivos originais. Nada foi feito.";
inline constexpr std::string_view kBothOutputChoices =
    "Use --saida ou --substituir, não os dois. Nada foi feito.";
inline constexpr std::string_view kNoCommand = "Falta o comando: codificar ou converter.";
inline constexpr std::string_view kUnknownCommand = "Comando desconhecido: %s";
inline constexpr std::string_view kUnknownOption = "Opção desconhecida: %s";
inline constexpr std::string_view kOptionNeedsValue = "A opção %s precisa de um valor.";
inline constexpr std::string_view kOptionNotForCommand = "A opção %s não vale para o comando %s.";
// The option as typed, kMaxJobs, and the value given.
inline constexpr std::string_view kJobsInvalid =
    "A opção %s precisa de um número inteiro de 1 a %d, não \"%s\".";
inline constexpr std::string_view kPasswordNotOnCommandLine =
    "A senha não é aceita na linha de comando, onde outros usuários poderiam vê-la; "
    "digite-a no terminal, passe-a pela entrada padrão ou use --senha-arquivo.";
inline constexpr std::string_view kNoFiles = "Nenhum arquivo indicado.";
// A wildcard pattern (on Windows, where the program expands them) that
// names no file.
inline constexpr std::string_view kNoFileMatches =
    "Nenhum arquivo corresponde a %s. Nada foi feito.";
inline constexpr std::string_view kSeeHelp = "Veja as opções com: vendrola-lote --help";
inline constexpr std::string_view kOutputFolderUnusable =
    "Não foi possível usar a pasta de saída \"%s\": %s";
inline constexpr std::string_view kOutputIsInput =
    "a saída seria o próprio arquivo; para substituí-lo use --substituir";
inline constexpr std::string_view kAlreadyWritten =
    "este arquivo de saída já foi gravado nesta execução (nome repetido na lista)";
// A conversion whose output is a file the run also converts, and one whose
// source another conversion of the run would write; %s is the other file.
inline constexpr std::string_view kOutputIsAnotherSource =
    "o arquivo convertido substituiria %s, também na lista; nada foi feito com este arquivo";
inline constexpr std::string_view kSourceIsAnotherOutput =
    "a conversão de %s, também na lista, substituiria este arquivo; nada foi feito com ele";
inline constexpr std::string_view kSourceNotDeleted =
    "convertido em %s, mas a origem não pôde ser apagada: %s";
inline constexpr std::string_view kProgress = "[%d/%d] %s";
inline constexpr std::string_view kSummary = "%d de %d arquivos com erro.";
// The closing line of a batch in which every file is done: what was done, to
// how many photos (one, or %d of them).
inline constexpr std::string_view kCodedOne = "1 foto codificada.";
inline constexpr std::string_view kCodedMany = "%d fotos codificadas.";
inline constexpr std::string_view kConvertedOne = "1 foto convertida.";
inline constexpr std::string_view kConvertedMany = "%d fotos convertidas.";
// The window answers a password that is no number with a message that
// repeats it; standard error may be kept in a log, so the companion does not.
inline constexpr std::string_view kPasswordNotANumber = "A senha não é um número válido.";
// %d is kMaxPasswordLength.
inline constexpr std::string_view kPasswordTooLong =
    "A senha passa de %d caracteres na primeira linha. Nada foi feito.";
// Passwords 0 and 1 draw only zero bytes, 2 only zeros and ones; the
// password itself is not repeated, as standard error may be kept in a log.
inline constexpr std::string_view kPasswordChangesNothing =
    "Aviso: esta senha não muda nenhum byte; as fotos ficam como estão.";
inline constexpr std::string_view kPasswordChangesLowBit =
    "Aviso: esta senha muda só o bit mais baixo de cada byte; as fotos continuam "
    "reconhecíveis.";
inline constexpr std::string_view kLeftoverRemoved =
    "removido o arquivo temporário de uma gravação interrompida: %s";
// Said when a signal ends a batch: which signal, what is finished, the save
// that was abandoned, and where a new run must start.
inline constexpr std::string_view kInterrupted = "Interrompido por %s.";
// On Windows, the break as the user made it.
inline constexpr std::string_view kInterruptedByCtrlC = "Interrompido pelo Ctrl+C.";
// An output that could no longer be written (the reader of a pipe gone).
inline constexpr std::string_view kInterruptedOutputClosed = "Interrompido: a saída foi fechada.";
inline constexpr std::string_view kInterruptedByCtrlBreak = "Interrompido pelo Ctrl+Break.";
inline constexpr std::string_view kInterruptedConsoleClosed =
    "Interrompido: a janela do console foi fechada.";
inline constexpr std::string_view kInterruptedCounts = "Prontos: %d de %d arquivos; com erro: %d.";
inline constexpr std::string_view kSaveAbandoned =
    "gravação interrompida; o arquivo temporário foi apagado e nada mudou neste nome";
inline constexpr std::string_view kNotDone = "Não feitos: %d arquivos, a partir de %s.";
// With several files at work, those not done may have done ones among and
// after them: then each is named on a line of its own.
inline constexpr std::string_view kNotDoneNamed = "Não feitos: %d arquivos:";
inline constexpr std::string_view kNotDoneFile = "não feito";
// The answer to --version: the program's name and version.
inline constexpr std::string_view kVersion = "vendrola-lote %s\n";
// The answer to --help: kHelpBeforeBreaks, what the system says of breaks
// (kHelpOnSignals or kHelpOnConsoleBreaks), then kHelpAfterBreaks.
inline constexpr std::string_view kHelpBeforeBreaks = R"(Uso:
  vendrola-lote codificar (--saida PASTA | --substituir)
                          [--senha-arquivo ARQUIVO] [-j N] [--] FOTO...
  vendrola-lote converter [--apagar-origem] [-j N] [--] ARQUIVO...
  vendrola-lote --help
  vendrola-lote --version

Trabalha com muitas fotos de uma vez, exatamente como as janelas do Vendrola.

codificar
  Codifica cada foto BMP com a mesma senha, como o botão "Codigo": uma foto
  codificada aqui é restaurada pela janela, e vice-versa. Codificar de novo
  com a mesma senha devolve a foto original, byte por byte.

  A senha é de algarismos, como na janela. Ela é pedida no terminal, sem
  aparecer na tela (e digitada duas vezes), ou lida da primeira linha da
  entrada padrão, ou da primeira linha do arquivo de --senha-arquivo. Ela
  nunca é aceita na linha de comando, onde outros usuários poderiam vê-la na
  lista de processos. Uma linha de senha com mais de 4096 caracteres é
  recusada. As senhas 0 e 1 não mudam nada, e 2 muda só o bit mais baixo de
  cada byte: o programa avisa, e codifica assim mesmo.

  --saida PASTA          grava as fotos codificadas em PASTA, com os mesmos
                         nomes; a pasta é criada se não existir, e um
                         arquivo de mesmo nome que já esteja lá é substituído
  --substituir           substitui cada foto pela codificada; o arquivo só é
                         trocado quando o novo está completo, nunca pela metade
  --senha-arquivo ARQ    lê a senha da primeira linha de ARQ

  Sem --saida nem --substituir nada é feito. Um arquivo nunca é codificado
  duas vezes na mesma execução (isso o restauraria): um nome repetido na
  lista é recusado.

converter
  Converte arquivos JPEG (.jpg, .jpeg) em BMP e arquivos BMP (.bmp) em JPEG
  de qualidade 100, com os mesmos ajustes da janela "Converter bmp/jpg". O
  arquivo convertido fica ao lado da origem, com o mesmo nome e a outra
  extensão, e substitui sem perguntar um que já exista.

  --apagar-origem        apaga cada origem depois de convertê-la, de vez (ela
                         não vai para a lixeira); sem esta opção a origem é
                         mantida

  Um arquivo convertido nunca é mais legível por outros que a sua origem, e
  nunca toma o lugar dela: um destino que seja a própria origem (um link
  para ela, por exemplo) é recusado. Dois arquivos da lista em que um seria
  o destino do outro (foto.bmp e foto.jpg, por exemplo) não são convertidos,
  e nada é gravado para eles.

Para os dois comandos
  -j N, --tarefas N      trabalha em até N arquivos ao mesmo tempo, de 1 a
                         64; sem esta opção, em um por processador. Os
                         arquivos gravados e as mensagens são os mesmos que
                         com -j 1, um arquivo depois do outro, e na mesma
                         ordem; só a memória cresce, com uma foto (ou um
                         pedaço dela) por tarefa
  --                     termina as opções

  As opções vêm antes dos arquivos: depois do primeiro nome de arquivo, ou
  depois de --, tudo é nome de arquivo. Ponha -- antes de um curinga sem
  pasta, como *.jpg: sem ele, um arquivo da pasta cujo nome comece com -
  (posto ali por outra pessoa, talvez) seria tomado por uma opção.

O erro de cada arquivo é mostrado com o nome do arquivo, e os demais
arquivos seguem. Com mais de 3 arquivos, uma linha de progresso por arquivo
aparece na saída de erros. No fim, uma linha diz o que foi feito ("20 fotos
codificadas.") ou, com mais de um arquivo, quantos falharam.

Cada arquivo é gravado primeiro num arquivo temporário oculto
(.vendrola-*.tmp) na mesma pasta, que só então substitui o destino.
)";
inline constexpr std::string_view kHelpOnSignals =
    R"(Interrompido (Ctrl+C, SIGTERM, SIGHUP), o programa apaga os temporários em
gravação, diz quantos arquivos ficaram prontos e quais não foram feitos (a
partir de qual recomeçar, ou cada um pelo nome quando há prontos entre
eles), e termina com o código do sinal (130 para Ctrl+C).)";
// STATUS_CONTROL_C_EXIT, which cmd's %ERRORLEVEL% and PowerShell's
// $LASTEXITCODE show as a negative number.
inline constexpr std::string_view kHelpOnConsoleBreaks =
    R"(Interrompido pelo Ctrl+C ou pelo Ctrl+Break, ou com a janela do console
fechada, o programa apaga os temporários em gravação, diz quantos arquivos
ficaram prontos e quais não foram feitos (a partir de qual recomeçar, ou
cada um pelo nome quando há prontos entre eles), e termina com o código
0xC000013A (-1073741510 em %ERRORLEVEL% e $LASTEXITCODE), o que o Windows
dá a um programa interrompido pelo Ctrl+C.)";
inline constexpr std::string_view kHelpAfterBreaks = R"( Uma saída que
não pode mais ser escrita (a de um pipe cujo leitor terminou, como em
"| head") interrompe da mesma forma, com o código 141. Temporários
deixados por uma execução morta são apagados pela próxima que gravar na
mesma pasta.

Numa pasta em que não se pode criar arquivos, ou para um arquivo com outros
nomes (links físicos), o arquivo é regravado no próprio lugar: antes, uma
cópia particular do arquivo anterior é guardada na pasta de estado do
usuário (~/.local/state/vendrola; no Windows, %LOCALAPPDATA%\Vendrola), e o
espaço para o novo é reservado. Se a gravação falhar, o anterior volta;
se o programa morrer no meio, o próximo início do Vendrola ou do
vendrola-lote o restaura e avisa, se o arquivo for ainda o que a gravação
deixou; senão não toca nele, guarda o anterior em "Arquivos anteriores",
na pasta de estado, e diz onde.

Código de saída: 0 quando todos os arquivos deram certo, 1 quando algum
falhou, 2 quando nada foi feito (opção inválida, falta de senha ou de
destino), 141 quando a saída foi fechada.

Exemplos:
  vendrola-lote codificar --saida codificadas fotos/*.bmp
  vendrola-lote codificar --substituir --senha-arquivo senha.txt foto.bmp
  vendrola-lote converter --apagar-origem -- *.jpg
)";
}  // namespace txt

// The whole answer to --help, in the system's words on breaks.
inline std::string HelpText() {
  return std::string(txt::kHelpBeforeBreaks) + std::string(system_words::HelpOnBreaks()) +
         std::string(txt::kHelpAfterBreaks);
}

}  // namespace vendrola::lote
